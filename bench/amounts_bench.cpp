// The value helpers on the inputs the form and the list see every day, and
// the arithmetic of adding one item to the form.
#include "core/amounts.h"
#include "core/items.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

namespace fakturi {
namespace {

// What users type into the quantity, price and rate fields.
constexpr std::array<std::string_view, 8> QUANTITIES = {"1",  "2",     "1,5", "12",
                                                        "10", "0.250", "3",   "100"};
constexpr std::array<std::string_view, 8> PRICES = {"1 234,50", "350",    "89.90", "12500",
                                                    "2,35",     "45 000", "0.99",  "780,00"};
constexpr std::array<std::string_view, 8> RATES = {"18", "18", "5", "18", "10", "0", "18", "5"};
// Stored amount texts, as the list and the PDF format them.
constexpr std::array<std::string_view, 8> AMOUNTS = {"1234.50",  "413.00",  "0.00",       "89.90",
                                                     "15340.62", "1062.00", "1250000.00", "7.08"};

void BM_Dec(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parse_typed_number(PRICES[i++ % PRICES.size()]));
  }
}
BENCHMARK(BM_Dec);

void BM_Money(benchmark::State& state) {
  // Products as the form rounds them: quantity × price, base × rate / 100.
  std::array<Decimal, 8> values;
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = parse_typed_number(QUANTITIES[k]) * parse_typed_number(PRICES[k]);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(money(values[i++ % values.size()]));
  }
}
BENCHMARK(BM_Money);

void BM_Fmt(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fmt(AMOUNTS[i++ % AMOUNTS.size()]));
  }
}
BENCHMARK(BM_Fmt);

// Adding one item: the three typed numbers read, the price, base, VAT amount
// and total computed, as the form does for every item.
void BM_AddItemArithmetic(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % QUANTITIES.size();
    benchmark::DoNotOptimize(make_item("Услуга", "пар.", QUANTITIES[k], PRICES[k], RATES[k]));
  }
}
BENCHMARK(BM_AddItemArithmetic);

}  // namespace
}  // namespace fakturi

BENCHMARK_MAIN();
