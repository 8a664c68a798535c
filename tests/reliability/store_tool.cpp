// The helper program of the reliability tests: works on an invoice file
// through Database the way a running copy of the program does, and reports
// every completed operation on its standard output, one line each, written
// with one write call so that a kill never leaves half a line.
//
//   store_tool crash-writer DB PREFIX SEED   saves, corrects and deletes until killed
//   store_tool worker DB NAME OPS SEED       one of two copies working on the same file
//   store_tool hold-lock DB MILLISECONDS     holds an exclusive lock for that long
//   store_tool fill-disk DB BYTES            saves until files may grow no further
#include "core/database.h"
#include "tests/reliability/invoice_pattern.h"
#include "tests/reliability/store_report.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>

namespace fakturi::testing {
namespace {

// Writes one report as one line with one write call.
void emit(const ReportLine& report) {
  const std::string text = format_report(report) + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::_Exit(3);
  }
}

void emit(Report kind) { emit(ReportLine{kind}); }

void emit_failure(Report kind, const std::string& text) { emit({kind, 0, {}, text}); }

// Reports: ready; then saved, updating and updated, deleting and deleted.
int crash_writer(const std::string& db_path, const std::string& prefix, unsigned seed) {
  Database db(db_path);
  emit(Report::ready);
  std::mt19937 random(seed);
  std::vector<std::pair<std::int64_t, Pattern>> own;
  for (int sequence = 0;; ++sequence) {
    const unsigned choice = random() % 10;
    if (choice < 7 || own.empty()) {
      const Pattern p{prefix + "/" + std::to_string(sequence), 1,
                      20 + static_cast<int>(random() % 180)};
      const std::int64_t id = db.save_invoice(pattern_fields(p), pattern_items(p));
      emit({Report::saved, id, p});
      own.emplace_back(id, p);
    } else if (choice < 9) {
      auto& [id, p] = own[random() % own.size()];
      const Pattern next{p.number, p.generation + 1, 1 + static_cast<int>(random() % 200)};
      emit({Report::updating, id, next});
      db.update_invoice(id, pattern_fields(next), pattern_items(next));
      emit({Report::updated, id, next});
      p = next;
    } else {
      const std::int64_t id = own.back().first;
      emit({Report::deleting, id, {}});
      db.delete_invoice(id);
      emit({Report::deleted, id, {}});
      own.pop_back();
    }
  }
}

// Reports ready, waits for a line on standard input, then runs OPS rounds.
// Round i:
//   saves NAME/i: saved
//   saves C/i, which the other copy also tries: saved, or number_refused
//   every third round corrects one of its invoices: updated
//   every fourth round renames one of its invoices to C/i, which is always
//     taken by then: rename_refused, or updated when wrongly accepted
//   every fifth round deletes one of its invoices: deleted
// Any other failure: failed with "OPERATION WHAT". Ends with finished.
int worker(const std::string& db_path, const std::string& name, int ops, unsigned seed) {
  Database db(db_path);
  emit(Report::ready);
  std::string go;
  std::getline(std::cin, go);
  std::mt19937 random(seed);
  std::map<std::int64_t, Pattern> own;
  auto any_own = [&]() { return std::next(own.begin(), static_cast<long>(random() % own.size())); };
  auto guarded = [&](const char* operation, auto&& body) {
    try {
      body();
    } catch (const IntegrityError&) {
      throw;
    } catch (const DatabaseError& e) {
      emit_failure(Report::failed, std::string(operation) + " " + e.what());
    }
  };
  for (int i = 0; i < ops; ++i) {
    // Rest about as long as the round took, so that the other copy, whose
    // busy handler polls for the lock, always finds it free in time: two
    // copies that never pause could starve each other past the busy timeout,
    // which no person at a keyboard does.
    const auto round_start = std::chrono::steady_clock::now();
    guarded("save", [&] {
      const Pattern p{name + "/" + std::to_string(i), 1, 1 + static_cast<int>(random() % 30)};
      const std::int64_t id = db.save_invoice(pattern_fields(p), pattern_items(p));
      own[id] = p;
      emit({Report::saved, id, p});
    });
    const std::string contested = "C/" + std::to_string(i);
    guarded("save-contested", [&] {
      const Pattern p{contested, 1, 1 + static_cast<int>(random() % 30)};
      try {
        emit({Report::saved, db.save_invoice(pattern_fields(p), pattern_items(p)), p});
      } catch (const IntegrityError&) {
        emit({Report::number_refused, 0, {contested}});
      }
    });
    if (i % 3 == 2 && !own.empty()) {
      guarded("update", [&] {
        auto entry = any_own();
        const Pattern next{entry->second.number, entry->second.generation + 1,
                           1 + static_cast<int>(random() % 30)};
        db.update_invoice(entry->first, pattern_fields(next), pattern_items(next));
        entry->second = next;
        emit({Report::updated, entry->first, next});
      });
    }
    if (i % 4 == 3 && !own.empty()) {
      guarded("rename", [&] {
        auto entry = any_own();
        const Pattern next{contested, entry->second.generation + 1, 3};
        try {
          db.update_invoice(entry->first, pattern_fields(next), pattern_items(next));
          entry->second = next;
          emit({Report::updated, entry->first, next});
        } catch (const IntegrityError&) {
          emit({Report::rename_refused, entry->first, {contested}});
        }
      });
    }
    if (i % 5 == 4 && !own.empty()) {
      guarded("delete", [&] {
        auto entry = any_own();
        const std::int64_t id = entry->first;
        db.delete_invoice(id);
        own.erase(entry);
        emit({Report::deleted, id, {}});
      });
    }
    const auto took = std::chrono::steady_clock::now() - round_start;
    std::this_thread::sleep_for(took * (50 + static_cast<int>(random() % 100)) / 100);
  }
  emit(Report::finished);
  return 0;
}

// Reports locked once it holds the lock, finished once it let go.
int hold_lock(const std::string& db_path, int milliseconds) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_busy_timeout(db, 10000) != SQLITE_OK ||
      sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    emit_failure(Report::failed, std::string("lock ") + sqlite3_errmsg(db));
    return 1;
  }
  emit(Report::locked);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  emit(Report::finished);
  return 0;
}

// As on a full disk: no file may grow past BYTES. Saves invoices of many
// items (saved) until the store fails, then reports failed and ends with 0.
int fill_disk(const std::string& db_path, long bytes) {
  Database db(db_path);
  ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
  for (int i = 0;; ++i) {
    const Pattern p{"F/" + std::to_string(i), 1, 150};
    try {
      emit({Report::saved, db.save_invoice(pattern_fields(p), pattern_items(p)), p});
    } catch (const IntegrityError& e) {
      emit_failure(Report::integrity_error, e.what());
      return 1;
    } catch (const DatabaseError& e) {
      emit_failure(Report::failed, e.what());
      return 0;
    }
  }
}

}  // namespace
}  // namespace fakturi::testing

int main(int argc, char** argv) {
  using namespace fakturi::testing;
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "crash-writer") {
      return crash_writer(args[1], args[2], static_cast<unsigned>(std::stoul(args[3])));
    }
    if (args.size() == 5 && args[0] == "worker") {
      return worker(args[1], args[2], std::stoi(args[3]),
                    static_cast<unsigned>(std::stoul(args[4])));
    }
    if (args.size() == 3 && args[0] == "hold-lock") return hold_lock(args[1], std::stoi(args[2]));
    if (args.size() == 3 && args[0] == "fill-disk") return fill_disk(args[1], std::stol(args[2]));
  } catch (const std::exception& e) {
    emit_failure(Report::failed, e.what());
    return 1;
  }
  std::cerr << "usage: store_tool crash-writer DB PREFIX SEED | worker DB NAME OPS SEED | "
               "hold-lock DB MILLISECONDS | fill-disk DB BYTES\n";
  return 2;
}
