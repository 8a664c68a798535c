// The reports of a period: the book of issued invoices and the VAT by rate.
// Sums are exact: every stored amount is read as a Decimal and added here,
// never by SQL, whose SUM works in floating point.
#include "core/database.h"
#include "core/document_kinds.h"
#include "core/store_internal.h"
#include "core/vat.h"
#include "core/vat_sums.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

using namespace store;

// ---------------------------------------------------------------------------
// SQL

// A report reads every row of its period; reading the file through a memory
// map spares copying each page into SQLite's cache.
constexpr const char* MAP_FILE_INTO_MEMORY = R"sql(PRAGMA mmap_size=268435456)sql";

// Pro-formas are no tax documents: no report counts them.
// Both ordered by (issue_date, id), a unique key, so that the items can be
// matched to the invoices in one pass. The indexes on invoices (issue_date)
// and invoice_items (invoice_id, position, ...) give this order without
// sorting, and the second one holds every item column read here.
constexpr const char* SELECT_LEDGER_INVOICES = R"sql(
SELECT i.id, i.number, i.issue_date, i.due_date, i.customer_name, i.customer_tax_no,
       i.subtotal, i.vat_total, i.grand_total, i.kind, r.number,
       i.reason_code, r.subtotal, r.vat_total, r.grand_total
FROM invoices AS i LEFT JOIN invoices AS r
  ON r.id = i.refers_to AND (i.kind IN ('credit_note', 'debit_note', 'storno')
                             OR (i.kind = 'invoice' AND i.reason_code <> ''))
WHERE i.issue_date BETWEEN ?1 AND ?2 AND i.kind <> 'proforma'
ORDER BY i.issue_date, i.id
)sql";

constexpr const char* COUNT_INVOICES_OF_PERIOD = R"sql(
SELECT count(*) FROM invoices WHERE issue_date BETWEEN ?1 AND ?2 AND kind <> 'proforma'
)sql";

constexpr const char* SELECT_ITEMS_OF_PERIOD = R"sql(
SELECT t.invoice_id, t.vat_rate, t.base, t.vat_amount
FROM invoices AS i JOIN invoice_items AS t ON t.invoice_id = i.id
WHERE i.issue_date BETWEEN ?1 AND ?2 AND i.kind <> 'proforma'
ORDER BY i.issue_date, i.id, t.position
)sql";

// The items of the invoices that the period's corrections replace, by
// correction in ledger order: what each correction's row takes away. Found
// through the index of the documents that refer to another, which are few,
// rather than by reading every invoice of the period: the unary + keeps
// SQLite from walking the issue dates instead, and the few rows are sorted.
constexpr const char* SELECT_REPLACED_ITEMS_OF_PERIOD = R"sql(
SELECT c.id, t.vat_rate, t.base, t.vat_amount
FROM invoices AS c JOIN invoice_items AS t ON t.invoice_id = c.refers_to
WHERE c.refers_to IS NOT NULL AND +c.issue_date BETWEEN ?1 AND ?2
  AND c.kind = 'invoice' AND c.reason_code <> ''
ORDER BY +c.issue_date, c.id, t.position
)sql";

// ---------------------------------------------------------------------------

// Runs `read` on a connection of its own inside one read transaction, so
// that its statements see one state of the file.
template <class Read>
auto in_read_transaction(const fs::path& path, Read&& read) {
  return guarded(path, [&] {
    Connection connection(path);
    connection.db().exec(MAP_FILE_INTO_MEMORY);
    Transaction transaction(connection, BEGIN_READ);
    auto result = read(connection);
    transaction.commit();
    return result;
  });
}

// A SELECT whose two parameters are the first and last day of the period.
Query period_query(Connection& connection, const char* sql, const std::string& from,
                   const std::string& to) {
  Query query(connection, sql);
  query.bind(1, from);
  query.bind(2, to);
  return query;
}

// Calls `each(invoice_id, rate, base, vat)` for every item of the period, in
// ledger order and by position within an invoice.
template <class Each>
void for_each_item(Connection& connection, const std::string& from, const std::string& to,
                   Each&& each) {
  Query items = period_query(connection, SELECT_ITEMS_OF_PERIOD, from, to);
  while (items.step()) each(items.integer(0), items.view(1), items.view(2), items.view(3));
}

// The same for the items of the invoices the period's corrections replace,
// each given with the id of its correction.
template <class Each>
void for_each_replaced_item(Connection& connection, const std::string& from, const std::string& to,
                            Each&& each) {
  Query items = period_query(connection, SELECT_REPLACED_ITEMS_OF_PERIOD, from, to);
  while (items.step()) each(items.integer(0), items.view(1), items.view(2), items.view(3));
}

}  // namespace

std::vector<LedgerRow> Database::sales_ledger(const std::string& from, const std::string& to) {
  return in_read_transaction(path_, [&](Connection& connection) {
    std::vector<LedgerRow> rows;
    {
      Query count = period_query(connection, COUNT_INVOICES_OF_PERIOD, from, to);
      if (count.step()) rows.reserve(static_cast<std::size_t>(count.integer(0)));
    }
    {
      Query invoices = period_query(connection, SELECT_LEDGER_INVOICES, from, to);
      while (invoices.step()) {
        LedgerRow& row = rows.emplace_back();
        row.id = invoices.integer(0);
        row.number = invoices.view(1);
        row.issue_date = invoices.view(2);
        row.due_date = invoices.view(3);
        row.customer_name = invoices.view(4);
        row.customer_tax_no = invoices.view(5);
        row.subtotal = stored_number(invoices.view(6));
        row.vat_total = stored_number(invoices.view(7));
        row.grand_total = stored_number(invoices.view(8));
        row.kind = kind_from_key(invoices.view(9));
        row.reference = invoices.view(10);
        // A correction counts as what it changes of the invoice it replaces.
        if (is_correction(row.kind, invoices.view(11)) && !invoices.is_null(12)) {
          row.correction = true;
          row.subtotal -= stored_number(invoices.view(12));
          row.vat_total -= stored_number(invoices.view(13));
          row.grand_total -= stored_number(invoices.view(14));
        }
      }
    }
    // Both queries run in the same order, so each invoice's items follow
    // those of the invoices before it; an invoice without items has none.
    std::size_t at = 0;
    VatSums sums;
    const auto close = [&] {
      if (at < rows.size()) rows[at].by_rate = std::move(sums).rows();
      sums = VatSums();
    };
    for_each_item(connection, from, to,
                  [&](std::int64_t invoice, std::string_view rate, std::string_view base,
                      std::string_view vat) {
                    if (rows.at(at).id != invoice) {
                      close();
                      while (rows.at(at).id != invoice) ++at;
                    }
                    sums.add(rate, base, vat);
                  });
    close();
    CorrectionDifferences corrections(rows);
    for_each_replaced_item(
        connection, from, to,
        [&](std::int64_t correction, std::string_view rate, std::string_view base,
            std::string_view vat) { corrections.subtract(correction, rate, base, vat); });
    corrections.finish();
    return rows;
  });
}

std::vector<VatBreakdownRow> Database::vat_summary(const std::string& from, const std::string& to) {
  return in_read_transaction(path_, [&](Connection& connection) {
    VatSums sums;
    for_each_item(connection, from, to,
                  [&](std::int64_t, std::string_view rate, std::string_view base,
                      std::string_view vat) { sums.add(rate, base, vat); });
    for_each_replaced_item(connection, from, to,
                           [&](std::int64_t, std::string_view rate, std::string_view base,
                               std::string_view vat) { sums.subtract(rate, base, vat); });
    return std::move(sums).rows();
  });
}

std::vector<std::string> ledger_rates(const std::vector<LedgerRow>& ledger) {
  std::vector<std::pair<Decimal, std::string>> rates;
  for (const LedgerRow& row : ledger) {
    for (const VatBreakdownRow& group : row.by_rate) {
      const bool known = std::any_of(rates.begin(), rates.end(),
                                     [&](const auto& rate) { return rate.second == group.rate; });
      if (!known) rates.emplace_back(stored_number(group.rate), group.rate);
    }
  }
  std::stable_sort(rates.begin(), rates.end(),
                   [](const auto& a, const auto& b) { return breakdown_before(a.first, b.first); });
  std::vector<std::string> texts;
  texts.reserve(rates.size());
  for (auto& rate : rates) texts.push_back(std::move(rate.second));
  return texts;
}

std::vector<VatBreakdownRow> vat_summary_of(const std::vector<LedgerRow>& ledger) {
  VatSums sums;
  for (const LedgerRow& row : ledger) {
    for (const VatBreakdownRow& rate : row.by_rate) sums.add(rate);
  }
  return std::move(sums).rows();
}

}  // namespace fakturi
