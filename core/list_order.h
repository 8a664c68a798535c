// The order of the issued-invoices list, shared by the store and its benchmark.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace fakturi {

// Sorts listed rows (InvoiceRow, InvoiceSummary: anything with an `id` and an
// `issue_date` text) newest first, in place: issue date descending, then id
// descending, as ORDER BY issue_date DESC, id DESC. std::string compares bytes
// as SQLite's BINARY collation does, and ids are unique, so the order is total.
// Sorting row indices in memory beats SQLite's sorter over the whole table
// (bench/database_bench.cpp, BM_ListNewestFirst*); the rows then move into
// place along the cycles of the permutation, since a second vector of rows
// would touch as much fresh memory again.
// Rows that are in that order already (read along an index in it) are left
// as they are after one pass over them.
template <class Row>
void sort_newest_first(std::vector<Row>& rows) {
  const auto newer = [](const Row& a, const Row& b) {
    if (const int c = a.issue_date.compare(b.issue_date); c != 0) return c > 0;
    return a.id > b.id;
  };
  if (std::is_sorted(rows.begin(), rows.end(), newer)) return;
  // place[i]: the index of the row that belongs at i.
  std::vector<std::size_t> place(rows.size());
  std::iota(place.begin(), place.end(), std::size_t{0});
  std::sort(place.begin(), place.end(),
            [&](std::size_t a, std::size_t b) { return newer(rows[a], rows[b]); });
  for (std::size_t start = 0; start < rows.size(); ++start) {
    if (place[start] == start) continue;
    Row first = std::move(rows[start]);
    std::size_t at = start;
    while (place[at] != start) {
      const std::size_t from = place[at];
      rows[at] = std::move(rows[from]);
      place[at] = at;
      at = from;
    }
    rows[at] = std::move(first);
    place[at] = at;
  }
}

}  // namespace fakturi
