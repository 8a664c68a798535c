// The reports of a period: the book of issued invoices and the VAT by rate.
// Sums are exact: every stored amount is read as a Decimal and added here,
// never by SQL, whose SUM works in floating point.
#include "core/database.h"
#include "core/vat.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

namespace fakturi {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// SQL

constexpr const char* ENABLE_FOREIGN_KEYS = R"sql(PRAGMA foreign_keys=ON)sql";

// Both ordered by (issue_date, id), a unique key, so that the items can be
// matched to the invoices in one pass. The indexes on invoices (issue_date)
// and invoice_items (invoice_id, position, ...) give this order without
// sorting, and the second one holds every item column read here.
constexpr const char* SELECT_LEDGER_INVOICES = R"sql(
SELECT id, number, issue_date, due_date, customer_name, customer_tax_no,
       subtotal, vat_total, grand_total
FROM invoices
WHERE issue_date BETWEEN ?1 AND ?2
ORDER BY issue_date, id
)sql";

constexpr const char* COUNT_INVOICES_OF_PERIOD = R"sql(
SELECT count(*) FROM invoices WHERE issue_date BETWEEN ?1 AND ?2
)sql";

constexpr const char* SELECT_ITEMS_OF_PERIOD = R"sql(
SELECT t.invoice_id, t.vat_rate, t.base, t.vat_amount
FROM invoices AS i JOIN invoice_items AS t ON t.invoice_id = i.id
WHERE i.issue_date BETWEEN ?1 AND ?2
ORDER BY i.issue_date, i.id, t.position
)sql";

// ---------------------------------------------------------------------------

// A stored amount or rate read as dec reads it. The program stores canonical
// decimal texts, which parse_decimal reads alike and several times faster;
// dec is left for anything else.
Decimal stored_decimal(std::string_view text) {
  try {
    return parse_decimal(text);
  } catch (const InvalidInput&) {
    return dec(text);
  }
}

// The sums of base and VAT per rate text, in the order of first appearance
// until `rows` puts them in breakdown order.
class VatSums {
 public:
  void add(std::string_view rate, std::string_view base, std::string_view vat) {
    VatSummaryRow& row = group(rate);
    row.base += stored_decimal(base);
    row.vat += stored_decimal(vat);
  }
  void add(const VatSummaryRow& sums) {
    VatSummaryRow& row = group(sums.rate);
    row.base += sums.base;
    row.vat += sums.vat;
  }

  std::vector<VatSummaryRow> rows() && {
    std::stable_sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) {
      return breakdown_before(a.value, b.value);
    });
    std::vector<VatSummaryRow> rows;
    rows.reserve(groups_.size());
    for (Group& group : groups_) rows.push_back(std::move(group.row));
    return rows;
  }

 private:
  struct Group {
    Decimal value;
    VatSummaryRow row;
  };

  VatSummaryRow& group(std::string_view rate) {
    auto found = std::find_if(groups_.begin(), groups_.end(),
                              [&](const Group& g) { return g.row.rate == rate; });
    if (found == groups_.end()) {
      found =
          groups_.insert(groups_.end(), Group{stored_decimal(rate), {std::string(rate), {}, {}}});
    }
    return found->row;
  }

  std::vector<Group> groups_;
};

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// The rows of one SELECT with its parameters bound, read through the C API.
class Rows {
 public:
  Rows(SQLite::Database& db, const char* sql, const std::string& from, const std::string& to)
      : db_(db.getHandle()) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    stmt_.reset(stmt);
    check(rc);
    check(sqlite3_bind_text64(stmt, 1, from.c_str(), from.size(), SQLITE_STATIC, SQLITE_UTF8));
    check(sqlite3_bind_text64(stmt, 2, to.c_str(), to.size(), SQLITE_STATIC, SQLITE_UTF8));
  }

  // Moves to the next row; false when there is none.
  bool next() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SQLite::Exception(db_, rc);
  }

  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

  // Valid until the next step; NULL reads as the empty text.
  std::string_view text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    if (data == nullptr) {
      if (sqlite3_errcode(db_) == SQLITE_NOMEM) throw SQLite::Exception(db_, SQLITE_NOMEM);
      return {};
    }
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column))};
  }

 private:
  void check(int rc) const {
    if (rc != SQLITE_OK) throw SQLite::Exception(db_, rc);
  }

  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// Runs `read` on a connection of its own inside one read transaction, so
// that its statements see one state of the file. SQLite's failures become
// DatabaseError naming the file.
template <class Read>
auto in_read_transaction(const fs::path& path, Read&& read) {
  try {
    SQLite::Database db(utf8(path),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
                        BUSY_TIMEOUT_MS);
    db.exec(ENABLE_FOREIGN_KEYS);
    db.exec("PRAGMA mmap_size=268435456");
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::DEFERRED);
    auto result = read(db);
    transaction.commit();
    return result;
  } catch (const SQLite::Exception& e) {
    throw DatabaseError(std::string(e.what()) + ": " + utf8(path));
  }
}

// Calls `each(invoice_id, rate, base, vat)` for every item of the period, in
// ledger order and by position within an invoice.
template <class Each>
void for_each_item(SQLite::Database& db, const std::string& from, const std::string& to,
                   Each&& each) {
  Rows items(db, SELECT_ITEMS_OF_PERIOD, from, to);
  while (items.next()) each(items.integer(0), items.text(1), items.text(2), items.text(3));
}

}  // namespace

std::vector<LedgerRow> Database::sales_ledger(const std::string& from, const std::string& to) {
  return in_read_transaction(path_, [&](SQLite::Database& db) {
    std::vector<LedgerRow> rows;
    {
      Rows count(db, COUNT_INVOICES_OF_PERIOD, from, to);
      if (count.next()) rows.reserve(static_cast<std::size_t>(count.integer(0)));
    }
    {
      Rows invoices(db, SELECT_LEDGER_INVOICES, from, to);
      while (invoices.next()) {
        LedgerRow& row = rows.emplace_back();
        row.id = invoices.integer(0);
        row.number = invoices.text(1);
        row.issue_date = invoices.text(2);
        row.due_date = invoices.text(3);
        row.customer_name = invoices.text(4);
        row.customer_tax_no = invoices.text(5);
        row.subtotal = stored_decimal(invoices.text(6));
        row.vat_total = stored_decimal(invoices.text(7));
        row.grand_total = stored_decimal(invoices.text(8));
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
    for_each_item(db, from, to,
                  [&](std::int64_t invoice, std::string_view rate, std::string_view base,
                      std::string_view vat) {
                    if (rows.at(at).id != invoice) {
                      close();
                      while (rows.at(at).id != invoice) ++at;
                    }
                    sums.add(rate, base, vat);
                  });
    close();
    return rows;
  });
}

std::vector<VatSummaryRow> Database::vat_summary(const std::string& from, const std::string& to) {
  return in_read_transaction(path_, [&](SQLite::Database& db) {
    VatSums sums;
    for_each_item(db, from, to,
                  [&](std::int64_t, std::string_view rate, std::string_view base,
                      std::string_view vat) { sums.add(rate, base, vat); });
    return std::move(sums).rows();
  });
}

std::vector<std::string> ledger_rates(const std::vector<LedgerRow>& ledger) {
  std::vector<std::pair<Decimal, std::string>> rates;
  for (const LedgerRow& row : ledger) {
    for (const VatSummaryRow& group : row.by_rate) {
      const bool known = std::any_of(rates.begin(), rates.end(),
                                     [&](const auto& rate) { return rate.second == group.rate; });
      if (!known) rates.emplace_back(dec(group.rate), group.rate);
    }
  }
  std::stable_sort(rates.begin(), rates.end(),
                   [](const auto& a, const auto& b) { return breakdown_before(a.first, b.first); });
  std::vector<std::string> texts;
  texts.reserve(rates.size());
  for (auto& rate : rates) texts.push_back(std::move(rate.second));
  return texts;
}

std::vector<VatSummaryRow> vat_summary_of(const std::vector<LedgerRow>& ledger) {
  VatSums sums;
  for (const LedgerRow& row : ledger) {
    for (const VatSummaryRow& rate : row.by_rate) sums.add(rate);
  }
  return std::move(sums).rows();
}

}  // namespace fakturi
