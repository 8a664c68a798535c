// The helper program of the backup fault tests: runs a backup, or saves
// invoices the way a second running copy of the program does, and reports on
// its standard output, one line per event, each written with one write call.
//
//   backup_tool backup DB DEST          B before the copy; D MILLISECONDS after it, or E WHAT
//   backup_tool backup-limited DB DEST BYTES   the same where no file may grow past BYTES
//   backup_tool saver DB PREFIX SEED    R once open; S ID NUMBER GEN COUNT per save, until killed
#include "core/backup.h"
#include "tests/reliability/invoice_pattern.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace fakturi::testing {
namespace {

void emit(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::_Exit(3);
  }
}

int backup(const std::string& db, const std::string& destination) {
  emit("B");
  const auto start = std::chrono::steady_clock::now();
  try {
    backup_database(db, destination);
  } catch (const DatabaseError& e) {
    emit(std::string("E ") + e.what());
    return 0;
  }
  const auto took = std::chrono::steady_clock::now() - start;
  emit("D " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  return 0;
}

// As on a full disk: a write past `bytes` fails with EFBIG instead of SIGXFSZ.
int backup_limited(const std::string& db, const std::string& destination, long bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
  return backup(db, destination);
}

int saver(const std::string& db_path, const std::string& prefix, unsigned seed) {
  Database db(db_path);
  emit("R");
  std::mt19937 random(seed);
  for (int i = 0;; ++i) {
    const Pattern p{prefix + "/" + std::to_string(i), 1, 1 + static_cast<int>(random() % 40)};
    try {
      const std::int64_t id = db.save_invoice(pattern_fields(p), pattern_items(p));
      emit("S " + std::to_string(id) + " " + p.number + " 1 " + std::to_string(p.item_count));
    } catch (const DatabaseError& e) {
      emit(std::string("E ") + e.what());
    }
    // A person saves now and then; a copy that never pauses would hold the
    // lock nearly all the time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 8));
  }
}

}  // namespace
}  // namespace fakturi::testing

int main(int argc, char** argv) {
  using namespace fakturi::testing;
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "backup") return backup(args[1], args[2]);
    if (args.size() == 4 && args[0] == "backup-limited") {
      return backup_limited(args[1], args[2], std::stol(args[3]));
    }
    if (args.size() == 4 && args[0] == "saver") {
      return saver(args[1], args[2], static_cast<unsigned>(std::stoul(args[3])));
    }
  } catch (const std::exception& e) {
    emit(std::string("E ") + e.what());
    return 1;
  }
  std::cerr << "usage: backup_tool backup DB DEST | backup-limited DB DEST BYTES | "
               "saver DB PREFIX SEED\n";
  return 2;
}
