// Where the benchmarks find the databases made by make_db: the folder named
// by FAKTURI_BENCH_DATA (scripts/bench.sh sets it to build/bench-data), with
// one file per size, fakturi-<N>.db.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fakturi::bench {

// The sizes at which size matters.
inline constexpr int SIZES[] = {1000, 10000, 100000};

inline void with_sizes(benchmark::internal::Benchmark* b) {
  for (int n : SIZES) b->Arg(n);
}

// The database of `invoices` invoices; empty when it has not been made.
inline std::filesystem::path sample_db(long invoices) {
  const char* folder = std::getenv("FAKTURI_BENCH_DATA");
  const std::filesystem::path path =
      std::filesystem::path(folder != nullptr ? folder : "bench-data") /
      ("fakturi-" + std::to_string(invoices) + ".db");
  return std::filesystem::exists(path) ? path : std::filesystem::path{};
}

// sample_db, or marks the benchmark skipped with the command that makes the file.
inline std::filesystem::path sample_db_or_skip(benchmark::State& state, long invoices) {
  std::filesystem::path path = sample_db(invoices);
  if (path.empty()) {
    state.SkipWithError(("no fakturi-" + std::to_string(invoices) +
                         ".db in $FAKTURI_BENCH_DATA; make it with make_db " +
                         std::to_string(invoices) + " PATH")
                            .c_str());
  }
  return path;
}

}  // namespace fakturi::bench
