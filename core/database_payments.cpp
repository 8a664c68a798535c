// The payments received for invoices: their table, added to files made before
// it existed, and the listing of invoices with what has been paid on them.
#include "core/amounts.h"
#include "core/database.h"
#include "core/store_internal.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

using store::BEGIN_READ;
using store::BEGIN_WRITE;
using store::Connection;
using store::guarded;
using store::Query;
using store::Transaction;

// ---------------------------------------------------------------------------
// SQL

// A new table beside the three of every file: a file with it stays readable
// by earlier versions of the program, which never look at it. The cascade
// removes an invoice's payments with the invoice, also when an earlier
// version deletes it, since every version switches foreign keys on.
constexpr const char* PAYMENTS_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    paid_on TEXT NOT NULL,
    amount TEXT NOT NULL,
    note TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS payments_invoice_id ON payments (invoice_id);
)sql";

constexpr const char* SELECT_COLUMN_NAMES = R"sql(SELECT name FROM pragma_table_info(?))sql";

constexpr const char* INSERT_PAYMENT = R"sql(
INSERT INTO payments (invoice_id, paid_on, amount, note) VALUES (?, ?, ?, ?)
)sql";

constexpr const char* DELETE_PAYMENT = R"sql(DELETE FROM payments WHERE id = ?)sql";

constexpr const char* SELECT_PAYMENTS_OF_INVOICE = R"sql(
SELECT id, invoice_id, paid_on, amount, note
FROM payments
WHERE invoice_id = ?
ORDER BY paid_on, id
)sql";

constexpr const char* COUNT_INVOICES = R"sql(SELECT count(*) FROM invoices)sql";

// The filter of list_invoice_summaries, with the due date besides; sorted
// in our code as that listing is.
constexpr const char* SELECT_MATCHING_LIST_ROWS = R"sql(
SELECT id, number, issue_date, due_date, customer_name, subtotal, vat_total, grand_total
FROM invoices
WHERE number LIKE '%' || ?1 || '%' OR customer_name LIKE '%' || ?1 || '%'
)sql";

// Every payment; summed per invoice in our code, exactly (SQLite's SUM
// would add the texts as floating-point numbers).
constexpr const char* SELECT_ALL_PAYMENTS = R"sql(
SELECT invoice_id, paid_on, amount FROM payments
)sql";

// ---------------------------------------------------------------------------

struct TableColumns {
  const char* table;
  std::initializer_list<const char*> columns;
};

// Every column the program reads or writes, by table.
const std::array<TableColumns, 4> PROGRAM_COLUMNS = {{
    {"settings", {"key", "value"}},
    {"invoices",
     {"id", "number", "issue_date", "due_date", "customer_name", "customer_address",
      "customer_tax_no", "note", "subtotal", "vat_total", "grand_total", "created_at"}},
    {"invoice_items",
     {"id", "invoice_id", "position", "description", "unit", "quantity", "price", "vat_rate",
      "base", "vat_amount", "total"}},
    {"payments", {"id", "invoice_id", "paid_on", "amount", "note"}},
}};

// The column names of `table`; none when there is no such table.
std::vector<std::string> column_names(Connection& connection, const char* table) {
  Query query(connection, SELECT_COLUMN_NAMES);
  query.bind(1, std::string_view(table));
  std::vector<std::string> names;
  while (query.step()) names.push_back(query.text(0));
  return names;
}

// Reads list rows from a query over SELECT_MATCHING_LIST_ROWS.
class ListRowReader {
 public:
  explicit ListRowReader(const Query& query)
      : id_(query.column("id")),
        number_(query.column("number")),
        issue_date_(query.column("issue_date")),
        due_date_(query.column("due_date")),
        customer_name_(query.column("customer_name")),
        subtotal_(query.column("subtotal")),
        vat_total_(query.column("vat_total")),
        grand_total_(query.column("grand_total")) {}

  void read(const Query& query, InvoiceListRow& row) const {
    row.id = query.integer(id_);
    query.text(number_, row.number);
    query.text(issue_date_, row.issue_date);
    query.text(due_date_, row.due_date);
    query.text(customer_name_, row.customer_name);
    query.text(subtotal_, row.subtotal);
    query.text(vat_total_, row.vat_total);
    query.text(grand_total_, row.grand_total);
  }

 private:
  int id_, number_, issue_date_, due_date_, customer_name_, subtotal_, vat_total_, grand_total_;
};

// A stored amount as an exact decimal; none when it is no finite decimal text.
std::optional<Decimal> stored_amount(std::string_view text) {
  try {
    Decimal value = parse_decimal(text);
    if (value.is_finite()) return value;
  } catch (const InvalidInput&) {
  }
  return std::nullopt;
}

// Adds every payment to the row of its invoice: the exact sum, and the
// latest date. Payments of invoices not among the rows are skipped.
void add_payments(Connection& connection, std::vector<InvoiceListRow>& rows) {
  // The rows by id, for finding a payment's invoice; a scan of the table
  // gives them in id order already, so the sort has little to do.
  std::vector<std::pair<std::int64_t, std::size_t>> by_id;
  by_id.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) by_id.emplace_back(rows[i].id, i);
  if (!std::is_sorted(by_id.begin(), by_id.end())) std::sort(by_id.begin(), by_id.end());

  Query query(connection, SELECT_ALL_PAYMENTS);
  const int invoice_id = query.column("invoice_id");
  const int paid_on = query.column("paid_on");
  const int amount = query.column("amount");
  std::string text;
  while (query.step()) {
    const std::int64_t id = query.integer(invoice_id);
    const auto found = std::lower_bound(by_id.begin(), by_id.end(), std::pair{id, std::size_t{0}});
    if (found == by_id.end() || found->first != id) continue;
    InvoiceListRow& row = rows[found->second];
    query.text(paid_on, text);
    if (text > row.last_paid_on) row.last_paid_on = text;
    if (!row.paid) continue;
    query.text(amount, text);
    if (const std::optional<Decimal> value = stored_amount(text)) {
      *row.paid += *value;
    } else {
      row.paid.reset();
    }
  }
}

}  // namespace

void store::check_columns(Connection& connection, bool require_tables) {
  for (const TableColumns& table : PROGRAM_COLUMNS) {
    const std::vector<std::string> names = column_names(connection, table.table);
    if (names.empty()) {
      if (require_tables && std::string_view(table.table) != "payments") {
        throw DatabaseError(std::string("Датотеката не е база на оваа програма: нема табела „") +
                            table.table + "“.");
      }
      continue;
    }
    for (const char* column : table.columns) {
      if (std::find(names.begin(), names.end(), column) == names.end()) {
        throw DatabaseError(std::string("Датотеката не е база на оваа програма: во табелата „") +
                            table.table + "“ нема колона „" + column + "“.");
      }
    }
  }
}

void store::check_columns_and_add_payments(Connection& connection) {
  // Only the table of payments may be missing here: the schema has just
  // created the other three where they were.
  check_columns(connection, false);
  connection.db().exec(PAYMENTS_SCHEMA);
}

std::int64_t Database::add_payment(std::int64_t invoice_id, const std::string& paid_on,
                                   const std::string& amount, const std::string& note) {
  return guarded(path(), [&] {
    Connection connection(path());
    Transaction transaction(connection, BEGIN_WRITE);
    SQLite::Statement insert(connection.db(), INSERT_PAYMENT);
    insert.bind(1, invoice_id);
    insert.bind(2, paid_on);
    insert.bind(3, amount);
    insert.bind(4, note);
    insert.exec();
    const std::int64_t id = connection.db().getLastInsertRowid();
    transaction.commit();
    return id;
  });
}

void Database::delete_payment(std::int64_t payment_id) {
  guarded(path(), [&] {
    Connection connection(path());
    Transaction transaction(connection, BEGIN_WRITE);
    SQLite::Statement remove(connection.db(), DELETE_PAYMENT);
    remove.bind(1, payment_id);
    remove.exec();
    transaction.commit();
  });
}

std::vector<PaymentRow> Database::payments(std::int64_t invoice_id) {
  return guarded(path(), [&] {
    Connection connection(path());
    Query query(connection, SELECT_PAYMENTS_OF_INVOICE);
    query.bind(1, invoice_id);
    const int id = query.column("id");
    const int invoice = query.column("invoice_id");
    const int paid_on = query.column("paid_on");
    const int amount = query.column("amount");
    const int note = query.column("note");
    std::vector<PaymentRow> rows;
    while (query.step()) {
      PaymentRow& row = rows.emplace_back();
      row.id = query.integer(id);
      row.invoice_id = query.integer(invoice);
      query.text(paid_on, row.paid_on);
      query.text(amount, row.amount);
      query.text(note, row.note);
    }
    return rows;
  });
}

std::vector<InvoiceListRow> Database::list_invoices_with_payments(std::string_view search,
                                                                  bool only_unpaid) {
  std::vector<InvoiceListRow> rows;
  guarded(path(), [&] {
    Connection connection(path());
    Transaction transaction(connection, BEGIN_READ);
    {
      Query count(connection, COUNT_INVOICES);
      if (count.step()) rows.reserve(static_cast<std::size_t>(count.integer(0)));
    }
    {
      Query query(connection, SELECT_MATCHING_LIST_ROWS);
      query.bind(1, search);
      const ListRowReader reader(query);
      while (query.step()) {
        InvoiceListRow& row = rows.emplace_back();
        reader.read(query, row);
        row.paid.emplace();
      }
    }
    add_payments(connection, rows);
    transaction.commit();
  });

  for (InvoiceListRow& row : rows) row.total = stored_amount(row.grand_total);
  if (only_unpaid) {
    std::erase_if(rows, [](const InvoiceListRow& row) {
      return row.total && row.paid && *row.paid >= *row.total;
    });
  }
  store::sort_newest_first(rows);
  return rows;
}

}  // namespace fakturi
