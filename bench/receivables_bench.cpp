// Who owes what on the 100 000-invoice sample: the balances of every buyer as
// the buyers' tab fills its table, the ageing of the whole sample as at a
// date, and the statements of every buyer with a balance written at once on
// one thread and on every core (at most MAX_BATCH_THREADS).
#include "bench/bench_data.h"
#include "core/paths.h"
#include "core/store.h"
#include "document/batch_export.h"
#include "tests/support/temp_dir.h"
#include "tests/support/windir.h"
#include "workflows/receivables.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace fakturi::bench {
namespace {

constexpr const char* AS_AT = "2025-12-31";

// The one listing the balances and the ageing read, alone: what of their
// time is the store's.
void BM_ListReceivables(benchmark::State& state) {
  const std::filesystem::path file = sample_db_or_skip(state, 100000);
  if (file.empty()) return;
  const std::unique_ptr<Store> db = open_store(path_utf8(file));
  std::size_t rows = 0;
  for (auto _ : state) {
    const ReceivableList list = db->list_receivables(AS_AT);
    rows = list.rows.size();
    benchmark::DoNotOptimize(list.rows.data());
  }
  state.counters["documents"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListReceivables)->Unit(benchmark::kMillisecond);

void BM_BuyerBalances(benchmark::State& state) {
  const std::filesystem::path file = sample_db_or_skip(state, 100000);
  if (file.empty()) return;
  const std::unique_ptr<Store> db = open_store(path_utf8(file));
  std::size_t buyers = 0;
  for (auto _ : state) {
    const std::vector<BuyerBalance> balances = read_buyer_balances(*db, AS_AT);
    buyers = balances.size();
    benchmark::DoNotOptimize(balances.data());
  }
  state.counters["buyers"] = static_cast<double>(buyers);
}
BENCHMARK(BM_BuyerBalances)->Unit(benchmark::kMillisecond);

void BM_Ageing(benchmark::State& state) {
  const std::filesystem::path file = sample_db_or_skip(state, 100000);
  if (file.empty()) return;
  const std::unique_ptr<Store> db = open_store(path_utf8(file));
  std::size_t buyers = 0;
  for (auto _ : state) {
    const Ageing ageing = read_ageing(*db, AS_AT);
    buyers = ageing.rows.size();
    benchmark::DoNotOptimize(ageing.rows.data());
  }
  state.counters["buyers"] = static_cast<double>(buyers);
}
BENCHMARK(BM_Ageing)->Unit(benchmark::kMillisecond);

// The counters: statements per second in all and per thread.
void BM_EveryStatement(benchmark::State& state) {
  const std::filesystem::path file = sample_db_or_skip(state, 100000);
  if (file.empty()) return;
  testing::TempDir folder;
  testing::make_windir(folder.path());
  const std::unique_ptr<Store> db = open_store(path_utf8(file));
  BatchOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  const unsigned threads = options.threads != 0
                               ? options.threads
                               : std::min(std::thread::hardware_concurrency(), MAX_BATCH_THREADS);
  std::size_t written = 0;
  int round = 0;
  for (auto _ : state) {
    const StatementsResult result = write_every_statement(
        *db, AS_AT, DEFAULT_REPLY_DAYS, folder / ("round " + std::to_string(++round)), options);
    if (!result.batch.failures.empty()) state.SkipWithError("a statement was not written");
    written += result.batch.written;
  }
  state.counters["pdfs_per_s"] =
      benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
  state.counters["pdfs_per_s_per_thread"] = benchmark::Counter(
      static_cast<double>(written) / threads, benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
  state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_EveryStatement)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fakturi::bench
BENCHMARK_MAIN();
