// Realistic invoices for the benchmarks: Cyrillic and Latin buyers, items with
// the usual VAT rates (18, 5, 10, 0) and amounts computed as the form computes
// them, so that every stored text has the form the program itself writes.
#pragma once

#include "core/database.h"
#include "core/items.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fakturi::bench {

struct SampleInvoice {
  InvoiceFields fields;
  std::vector<ItemValues> items;
};

// A deterministic source of invoices: the same seed gives the same sequence.
class SampleData {
 public:
  explicit SampleData(std::uint64_t seed = 20260101);

  // One item as the form would add it, typed as users type.
  Item item();

  // A buyer, address, tax number and (now and then) a note, with `count` items
  // and the three sums of their amounts; due on the issue date.
  SampleInvoice invoice(std::string number, std::string issue_date, int count);

  // How many items the next invoice has: 1 to 30, mostly a handful.
  int item_count();

  // True once in `n` calls on average.
  bool one_in(int n);

 private:
  std::size_t pick(std::size_t size);
  int between(int low, int high);

  std::mt19937_64 random_;
};

// Stores `count` invoices through `db`, spread evenly over the years from
// 2021 to today, numbered 001/Y, 002/Y, ... within each year and issued in
// roughly ascending date order, as a business enters them.
// Returns the number of items stored.
std::int64_t fill(Database& db, int count, std::uint64_t seed = 20260101);

}  // namespace fakturi::bench
