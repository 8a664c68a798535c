// Invoices whose whole content follows from three values written into the
// invoice itself: its number, a generation and an item count (the latter two
// in the note). A checker that knows nothing of how a file was written can so
// tell a whole invoice from a torn or mixed one.
#pragma once

#include "core/database.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fakturi::testing {

struct Pattern {
  std::string number;
  int generation = 1;
  int item_count = 1;
};

// The header and the items of the pattern invoice; the sums are the sums of
// the items, computed in whole cents independently of core's decimals.
InvoiceFields pattern_fields(const Pattern& pattern);
std::vector<ItemValues> pattern_items(const Pattern& pattern);

// An invoice as it lies in the file, read with plain SQLite.
struct StoredInvoice {
  std::int64_t id = 0;
  std::string number;
  std::string note;
  std::string subtotal;
  std::string vat_total;
  std::string grand_total;
  std::vector<std::int64_t> positions;
  std::vector<ItemValues> items;
};

struct Snapshot {
  bool exists = false;
  std::string integrity;                // what PRAGMA integrity_check says: "ok" when whole
  std::int64_t foreign_key_faults = 0;  // rows PRAGMA foreign_key_check reports
  std::map<std::int64_t, StoredInvoice> invoices;
};

// Reads the whole file in one read transaction, as a newly started copy of the
// program would (a hot journal left by a killed writer is rolled back first).
// A missing file gives exists == false. Throws std::runtime_error on any failure.
Snapshot read_snapshot(const std::filesystem::path& db);

// The pattern the invoice's number and note name; none when the note is no pattern note.
std::optional<Pattern> pattern_of(const StoredInvoice& invoice);

// What is wrong with the invoice: empty when its items are exactly those of its
// pattern at positions 1..n and its three sums are the sums of its items.
std::string check_invoice(const StoredInvoice& invoice);

}  // namespace fakturi::testing
