// The helper program of the reliability tests: works on an invoice file
// through Database the way a running copy of the program does, and reports
// every completed operation on its standard output, one line each, written
// with one write call so that a kill never leaves half a line.
//
//   store_tool crash-writer DB PREFIX SEED   saves, corrects and deletes until killed
//   store_tool worker DB NAME OPS SEED       one of two copies working on the same file
//   store_tool memory-worker DB NAME OPS SEED  one of two copies invoicing the same buyers and
//   items store_tool hold-lock DB MILLISECONDS     holds an exclusive lock for that long store_tool
//   fill-disk DB BYTES            saves until files may grow no further
#include "core/database.h"
#include "tests/reliability/invoice_pattern.h"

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

void emit(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::_Exit(3);
  }
}

std::string describe(std::int64_t id, const Pattern& p) {
  return std::to_string(id) + " " + p.number + " " + std::to_string(p.generation) + " " +
         std::to_string(p.item_count);
}

// S ID NUMBER GEN COUNT  saved (save_invoice returned ID)
// u ID NUMBER GEN COUNT  about to correct ID to this content
// U ID NUMBER GEN COUNT  corrected
// d ID / D ID            about to delete / deleted
int crash_writer(const std::string& db_path, const std::string& prefix, unsigned seed) {
  Database db(db_path);
  emit("R");
  std::mt19937 random(seed);
  std::vector<std::pair<std::int64_t, Pattern>> own;
  for (int sequence = 0;; ++sequence) {
    const unsigned choice = random() % 10;
    if (choice < 7 || own.empty()) {
      const Pattern p{prefix + "/" + std::to_string(sequence), 1,
                      20 + static_cast<int>(random() % 180)};
      const std::int64_t id = db.save_invoice(pattern_fields(p), pattern_items(p));
      emit("S " + describe(id, p));
      own.emplace_back(id, p);
    } else if (choice < 9) {
      auto& [id, p] = own[random() % own.size()];
      const Pattern next{p.number, p.generation + 1, 1 + static_cast<int>(random() % 200)};
      emit("u " + describe(id, next));
      db.update_invoice(id, pattern_fields(next), pattern_items(next));
      emit("U " + describe(id, next));
      p = next;
    } else {
      const std::int64_t id = own.back().first;
      emit("d " + std::to_string(id));
      db.delete_invoice(id);
      emit("D " + std::to_string(id));
      own.pop_back();
    }
  }
}

// Waits for a line on standard input, then runs OPS rounds. Round i:
//   saves NAME/i                    S ID NUMBER GEN COUNT
//   saves C/i, which the other copy also tries: S ... or X C/i (IntegrityError)
//   every third round corrects one of its invoices: U ID NUMBER GEN COUNT
//   every fourth round renames one of its invoices to C/i, which is always
//     taken by then: Y ID C/i (IntegrityError) or U ... when wrongly accepted
//   every fifth round deletes one of its invoices: D ID
// Any other failure: E OPERATION WHAT. Ends with F.
int worker(const std::string& db_path, const std::string& name, int ops, unsigned seed) {
  Database db(db_path);
  emit("R");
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
      emit(std::string("E ") + operation + " " + e.what());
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
      emit("S " + describe(id, p));
    });
    const std::string contested = "C/" + std::to_string(i);
    guarded("save-contested", [&] {
      const Pattern p{contested, 1, 1 + static_cast<int>(random() % 30)};
      try {
        emit("S " + describe(db.save_invoice(pattern_fields(p), pattern_items(p)), p));
      } catch (const IntegrityError&) {
        emit("X " + contested);
      }
    });
    if (i % 3 == 2 && !own.empty()) {
      guarded("update", [&] {
        auto entry = any_own();
        const Pattern next{entry->second.number, entry->second.generation + 1,
                           1 + static_cast<int>(random() % 30)};
        db.update_invoice(entry->first, pattern_fields(next), pattern_items(next));
        entry->second = next;
        emit("U " + describe(entry->first, next));
      });
    }
    if (i % 4 == 3 && !own.empty()) {
      guarded("rename", [&] {
        auto entry = any_own();
        const Pattern next{contested, entry->second.generation + 1, 3};
        try {
          db.update_invoice(entry->first, pattern_fields(next), pattern_items(next));
          entry->second = next;
          emit("U " + describe(entry->first, next));
        } catch (const IntegrityError&) {
          emit("Y " + std::to_string(entry->first) + " " + contested);
        }
      });
    }
    if (i % 5 == 4 && !own.empty()) {
      guarded("delete", [&] {
        auto entry = any_own();
        const std::int64_t id = entry->first;
        db.delete_invoice(id);
        own.erase(entry);
        emit("D " + std::to_string(id));
      });
    }
    const auto took = std::chrono::steady_clock::now() - round_start;
    std::this_thread::sleep_for(took * (50 + static_cast<int>(random() % 100)) / 100);
  }
  emit("F");
  return 0;
}

// Waits for a line on standard input, then runs OPS rounds over a few buyers
// and articles that the other copy invoices too. Every round saves an invoice
// of 1 to 4 items; every third round corrects one of its invoices, every
// fourth deletes one. Each address, tax number, unit and price names the copy,
// the round and the position, so that the latest details can be told apart.
// Reports, tab-separated, the whole content written:
//   S/U ID BUYER ADDRESS TAX_NO {DESCRIPTION UNIT PRICE RATE}...   saved / corrected
//   D ID                                                          deleted
// Any failure: E OPERATION WHAT. Ends with F.
int memory_worker(const std::string& db_path, const std::string& name, int ops, unsigned seed) {
  static const char* const BUYERS[] = {"Марко ДООЕЛ", "марко дооел", "Tinex DOO", "Ана ТП"};
  static const char* const ARTICLES[] = {"Кафе во зрно 1 kg", "кафе во зрно 1 kg", "Чај",
                                         "Вода 1,5 л", "Услуга"};
  static const char* const RATES[] = {"18", "5", "10", "0"};
  Database db(db_path);
  emit("R");
  std::string go;
  std::getline(std::cin, go);
  std::mt19937 random(seed);
  std::vector<std::int64_t> own;
  const auto content = [&](int round) {
    const std::string tag = name + std::to_string(round);
    InvoiceFields fields{"M" + tag,    "2025-03-05", "2025-03-20", BUYERS[random() % 4],
                         "ул. " + tag, "40" + tag,   "",           "0.00",
                         "0.00",       "0.00"};
    std::vector<ItemValues> items;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int position = 1; position <= count; ++position) {
      items.push_back({ARTICLES[random() % 5], "ед." + tag + "." + std::to_string(position), "1",
                       std::to_string(round) + "." + std::to_string(10 + position),
                       RATES[random() % 4], "0.00", "0.00", "0.00"});
    }
    return std::pair{fields, items};
  };
  const auto report = [](char kind, std::int64_t id, const InvoiceFields& fields,
                         const std::vector<ItemValues>& items) {
    std::string line = std::string(1, kind) + "\t" + std::to_string(id) + "\t" +
                       fields.customer_name + "\t" + fields.customer_address + "\t" +
                       fields.customer_tax_no;
    for (const ItemValues& item : items) {
      line += "\t" + item[0] + "\t" + item[1] + "\t" + item[3] + "\t" + item[4];
    }
    emit(line);
  };
  for (int round = 0; round < ops; ++round) {
    const auto round_start = std::chrono::steady_clock::now();
    try {
      const auto [fields, items] = content(round);
      const std::int64_t id = db.save_invoice(fields, items);
      own.push_back(id);
      report('S', id, fields, items);
      if (round % 3 == 2) {
        const std::int64_t target = own[random() % own.size()];
        auto [corrected, corrected_items] = content(ops + round);
        corrected.number = "K" + name + std::to_string(round);
        db.update_invoice(target, corrected, corrected_items);
        report('U', target, corrected, corrected_items);
      }
      if (round % 4 == 3) {
        const std::size_t at = random() % own.size();
        db.delete_invoice(own[at]);
        emit("D\t" + std::to_string(own[at]));
        own.erase(own.begin() + static_cast<long>(at));
      }
    } catch (const DatabaseError& e) {
      emit(std::string("E round ") + e.what());
    }
    // Rests as the worker above does, so that neither copy starves the other.
    const auto took = std::chrono::steady_clock::now() - round_start;
    std::this_thread::sleep_for(took * (50 + static_cast<int>(random() % 100)) / 100);
  }
  emit("F");
  return 0;
}

int hold_lock(const std::string& db_path, int milliseconds) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_busy_timeout(db, 10000) != SQLITE_OK ||
      sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    emit(std::string("E lock ") + sqlite3_errmsg(db));
    return 1;
  }
  emit("L");
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  emit("F");
  return 0;
}

// As on a full disk: no file may grow past BYTES. Saves invoices of many
// items (S ...) until the store fails, then reports E WHAT and ends with 0.
int fill_disk(const std::string& db_path, long bytes) {
  Database db(db_path);
  ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
  for (int i = 0;; ++i) {
    const Pattern p{"F/" + std::to_string(i), 1, 150};
    try {
      emit("S " + describe(db.save_invoice(pattern_fields(p), pattern_items(p)), p));
    } catch (const IntegrityError& e) {
      emit(std::string("I ") + e.what());
      return 1;
    } catch (const DatabaseError& e) {
      emit(std::string("E ") + e.what());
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
    if (args.size() == 5 && args[0] == "memory-worker") {
      return memory_worker(args[1], args[2], std::stoi(args[3]),
                           static_cast<unsigned>(std::stoul(args[4])));
    }
    if (args.size() == 3 && args[0] == "hold-lock") return hold_lock(args[1], std::stoi(args[2]));
    if (args.size() == 3 && args[0] == "fill-disk") return fill_disk(args[1], std::stol(args[2]));
  } catch (const std::exception& e) {
    emit(std::string("E ") + e.what());
    return 1;
  }
  std::cerr << "usage: store_tool crash-writer DB PREFIX SEED | worker DB NAME OPS SEED | "
               "memory-worker DB NAME OPS SEED | hold-lock DB MILLISECONDS | fill-disk DB BYTES\n";
  return 2;
}
