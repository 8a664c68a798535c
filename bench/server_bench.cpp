// The server store on a PostgreSQL server over loopback (scripts/bench.sh
// starts one with test-cluster.sh run): moving the 100 000-invoice sample in,
// listing it with payments beside the file store on the same sample, saving a
// 20-item invoice, and as many PCs as the machine has cores (at most eight)
// saving together.
#include "bench/sample_data.h"
#include "core/company.h"
#include "core/server.h"
#include "core/store.h"
#include "tests/support/test_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fakturi::bench {
namespace {

using Clock = std::chrono::steady_clock;
using testing::TestDatabase;

std::filesystem::path sample(int invoices) {
  const char* folder = std::getenv("FAKTURI_BENCH_DATA");
  if (folder == nullptr) throw std::runtime_error("FAKTURI_BENCH_DATA is not set (make bench sets it)");
  return std::filesystem::path(folder) / ("fakturi-" + std::to_string(invoices) + ".db");
}

// Brings the server to the state it is in some minutes after a bulk write:
// the planner's statistics gathered, the new rows marked visible (VACUUM, as
// autovacuum does), and the pages written out (CHECKPOINT), so that what
// follows does not share the disk with the writing-out of what came before.
void settle(const TestDatabase& db) {
  db.run("VACUUM (ANALYZE)");
  db.run("CHECKPOINT");
}

// The server's WAL flushes so far, from its statistics: how many, and the
// milliseconds they took (the bench cluster times them: track_wal_io_timing).
// The difference over a benchmark's loop tells the disk's share of its time
// from the program's.
struct WalFlushes {
  double count = 0, ms = 0;
};

WalFlushes wal_flushes(const TestDatabase& db) {
  const std::string row = db.run("SELECT wal_sync, wal_sync_time FROM pg_stat_wal").at(0);
  const std::size_t bar = row.find('|');
  return {std::stod(row.substr(0, bar)), std::stod(row.substr(bar + 1))};
}

// The flushes between `before` and now, per one of `done` operations.
void count_flushes(benchmark::State& state, const TestDatabase& db, const WalFlushes& before,
                   double done) {
  const WalFlushes after = wal_flushes(db);
  if (done <= 0) return;
  state.counters["flushes_per_save"] = (after.count - before.count) / done;
  state.counters["flush_ms_per_save"] = (after.ms - before.ms) / done;
}

// The 100 000-invoice sample moved onto the server once, for the listings
// and the saves into a book of that size.
TestDatabase& moved_sample() {
  static TestDatabase* db = [] {
    auto* made = new TestDatabase();
    move_book_to_server(sample(100000), made->uri(), made->password());
    settle(*made);
    return made;
  }();
  return *db;
}

ItemValues twenty_items_item(int i) {
  return {"Ставка " + std::to_string(i), "пар.", "2", "50.00", "18", "100.00", "18.00", "118.00"};
}

InvoiceFields header(const std::string& number, int year = 2025) {
  const std::string y = std::to_string(year);
  return {number, y + "-03-05", y + "-03-20", "Купувач ДООЕЛ", "ул. Партизанска 1\nСкопје",
          "4030000000000", "", "2000.00", "360.00", "2360.00"};
}

void BM_ServerMove(benchmark::State& state) {
  for (auto _ : state) {
    TestDatabase db;
    const auto start = Clock::now();
    const BookCounts counts = move_book_to_server(sample(100000), db.uri(), db.password());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["invoices"] = static_cast<double>(counts.rows.at("invoices"));
    state.counters["items"] = static_cast<double>(counts.rows.at("invoice_items"));
    state.counters["payments"] = static_cast<double>(counts.rows.at("payments"));
    state.counters["sums_equal"] = counts == count_file_book(sample(100000)) ? 1 : 0;
    db.run("CHECKPOINT");
  }
}
BENCHMARK(BM_ServerMove)->Arg(100000)->UseManualTime()->Iterations(1)->Repetitions(1)
    ->Unit(benchmark::kSecond);

void BM_ServerListWithPayments(benchmark::State& state) {
  TestDatabase& db = moved_sample();
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  for (auto _ : state) benchmark::DoNotOptimize(store->list_invoices_with_payments().rows.size());
}
BENCHMARK(BM_ServerListWithPayments)->Arg(100000)->Unit(benchmark::kMillisecond);

// The file store over the same sample, in the same run.
void BM_FileListWithPayments(benchmark::State& state) {
  std::unique_ptr<Store> store = open_store(sample(100000).string());
  for (auto _ : state) benchmark::DoNotOptimize(store->list_invoices_with_payments().rows.size());
}
BENCHMARK(BM_FileListWithPayments)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ServerSaveInvoice(benchmark::State& state) {
  TestDatabase& db = moved_sample();
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  std::vector<ItemValues> items;
  for (int i = 0; i < 20; ++i) items.push_back(twenty_items_item(i));
  static int sequence = 0;
  const WalFlushes before = wal_flushes(db);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        store->save_invoice(header("Б-" + std::to_string(++sequence) + "/2025"), items));
  }
  count_flushes(state, db, before, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ServerSaveInvoice)->Arg(20)->Unit(benchmark::kMillisecond);

// The save as the window makes it: with the issue details and the seller as at issue.
void BM_ServerSaveIssuedInvoice(benchmark::State& state) {
  TestDatabase& db = moved_sample();
  std::unique_ptr<Store> store = open_store(db.uri(), db.password());
  std::vector<ItemValues> items;
  for (int i = 0; i < 20; ++i) items.push_back(twenty_items_item(i));
  CompanyDetails seller{"Товел ДООЕЛ", "ул. Македонија 1, Скопје", "4030000000001", "02 123 456"};
  seller.accounts[0] = {"300000000012345", "Комерцијална банка"};
  static int sequence = 0;
  const WalFlushes before = wal_flushes(db);
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->save_invoice(
        header("И-" + std::to_string(++sequence) + "/2025"), items,
        IssueDetails{"2025-03-05", ""}, seller));
  }
  count_flushes(state, db, before, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ServerSaveIssuedInvoice)->Arg(20)->Unit(benchmark::kMillisecond);

// min(cores, 8) PCs, each with its own connection, saving 5-item invoices
// with the number next_number suggests for three seconds; a refused number
// is tried again with the next suggestion, as the window does. With argument
// 0 they all number one series, so that every number is contended and the
// saves follow one another (each waits for the commit of the one before);
// with 1 each PC numbers a series of its own (a year of its own), so that
// the saves meet only at the server and its disk.
void BM_ServerClients(benchmark::State& state) {
  const int clients =
      static_cast<int>(std::min<unsigned>(8, std::max(1u, std::thread::hardware_concurrency())));
  const bool own_series = state.range(0) == 1;
  for (auto _ : state) {
    TestDatabase db;
    open_store(db.uri(), db.password());
    std::atomic<long> saved{0}, refused{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const WalFlushes before = wal_flushes(db);
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        std::unique_ptr<Store> store = open_store(db.uri(), db.password());
        std::vector<ItemValues> items;
        for (int i = 0; i < 5; ++i) items.push_back(twenty_items_item(i));
        const int year = own_series ? 2025 + c : 2025;
        while (!stop) {
          try {
            store->save_invoice(header(store->next_number(year), year), items);
            ++saved;
          } catch (const IntegrityError&) {
            ++refused;
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (std::thread& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    count_flushes(state, db, before, static_cast<double>(saved));
    db.run("CHECKPOINT");
    state.counters["clients"] = clients;
    state.counters["per_client_per_s"] = static_cast<double>(saved) / seconds / clients;
    state.counters["refused"] = static_cast<double>(refused);
  }
}
BENCHMARK(BM_ServerClients)->ArgName("own_series")->Arg(0)->Arg(1)->UseManualTime()
    ->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace fakturi::bench

BENCHMARK_MAIN();
