// The tables of the program's file, created where missing when a file is
// opened, and the check that refuses a file that is not one of ours.
#include "core/schema.h"

#include "core/database.h"
#include "core/store_internal.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi {
namespace {

using store::Connection;
using store::guarded;
using store::Query;

// ---------------------------------------------------------------------------
// SQL

constexpr const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    number TEXT NOT NULL UNIQUE,
    issue_date TEXT NOT NULL,
    due_date TEXT NOT NULL DEFAULT '',
    customer_name TEXT NOT NULL,
    customer_address TEXT NOT NULL DEFAULT '',
    customer_tax_no TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    subtotal TEXT NOT NULL,
    vat_total TEXT NOT NULL,
    grand_total TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS invoice_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    description TEXT NOT NULL,
    unit TEXT NOT NULL DEFAULT 'пар.',
    quantity TEXT NOT NULL,
    price TEXT NOT NULL,
    vat_rate TEXT NOT NULL,
    base TEXT NOT NULL,
    vat_amount TEXT NOT NULL,
    total TEXT NOT NULL
);
-- Added to existing files on open. The reports of a period read its invoices
-- by issue date and their items by invoice; without these both would read
-- every row of the file. The items' index holds the three columns the VAT
-- by rate needs, so that those reports never read the items' rows.
CREATE INDEX IF NOT EXISTS invoices_by_issue_date ON invoices (issue_date);
CREATE INDEX IF NOT EXISTS invoice_items_by_invoice
    ON invoice_items (invoice_id, position, vat_rate, base, vat_amount);
)sql";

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

// The kind of each document and what it refers to, added to the invoices of
// existing files on open with defaults under which every earlier row reads
// as an invoice; earlier versions of the program write no such column and so
// keep writing invoices. No foreign key: a pro-forma may go while the invoice
// issued from it stays, and the store itself refuses to delete an invoice
// that notes refer to.
struct AddedColumn {
  const char* name;
  const char* definition;
};
const std::array<AddedColumn, 4> KIND_COLUMNS = {{
    {"kind", R"sql(ALTER TABLE invoices ADD COLUMN kind TEXT NOT NULL DEFAULT 'invoice')sql"},
    {"refers_to", R"sql(ALTER TABLE invoices ADD COLUMN refers_to INTEGER)sql"},
    {"reason_code", R"sql(ALTER TABLE invoices ADD COLUMN reason_code TEXT NOT NULL DEFAULT '')sql"},
    {"reason", R"sql(ALTER TABLE invoices ADD COLUMN reason TEXT NOT NULL DEFAULT '')sql"},
}};

// The payment type of the tax authority's list, added to the payments of
// existing files on open; the empty default reads as none given, which is
// also what earlier versions of the program, writing no such column, record.
constexpr const char* PAYMENT_TYPE_COLUMN = R"sql(
ALTER TABLE payments ADD COLUMN payment_type TEXT NOT NULL DEFAULT ''
)sql";

constexpr const char* KINDS_INDEX = R"sql(
CREATE INDEX IF NOT EXISTS invoices_by_reference ON invoices (refers_to) WHERE refers_to IS NOT NULL
)sql";

// The buyers' details the invoices do not hold, one row per buyer under its
// key (its tax number, else its exact name, as receivables group them): the
// e-mail address the documents are sent to. A table of its own, which
// earlier versions never look at.
constexpr const char* BUYERS_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS buyers (
    key TEXT PRIMARY KEY,
    tax_no TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT ''
)
)sql";

constexpr const char* SELECT_COLUMN_NAMES = R"sql(SELECT name FROM pragma_table_info(?))sql";

// The program never creates a trigger or a view. A trigger in a file that
// came from elsewhere runs inside the program's own writes (one that deletes
// every invoice at the next save looks like any other backup), and a view can
// hide a table under a program's name; such a file is refused.
constexpr const char* SELECT_TRIGGER_OR_VIEW = R"sql(
SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY type DESC, name
LIMIT 1
)sql";

// ---------------------------------------------------------------------------

struct TableColumns {
  const char* table;
  std::initializer_list<const char*> columns;
};

// Every column the program reads or writes, by table.
const std::array<TableColumns, 6> PROGRAM_COLUMNS = {{
    {"settings", {"key", "value"}},
    {"invoices",
     {"id", "number", "issue_date", "due_date", "customer_name", "customer_address",
      "customer_tax_no", "note", "subtotal", "vat_total", "grand_total", "created_at"}},
    {"invoice_items",
     {"id", "invoice_id", "position", "description", "unit", "quantity", "price", "vat_rate",
      "base", "vat_amount", "total"}},
    {"payments", {"id", "invoice_id", "paid_on", "amount", "note"}},
    {"buyers", {"key", "tax_no", "name", "email"}},
    {"efaktura_documents",
     {"invoice_id", "euid", "qr_link", "received_at", "status_code", "status_name", "status_checked_at"}},
}};

// The column names of `table`; none when there is no such table.
std::vector<std::string> column_names(Connection& connection, const char* table) {
  Query query(connection, SELECT_COLUMN_NAMES);
  query.bind(1, std::string_view(table));
  std::vector<std::string> names;
  while (query.step()) names.push_back(query.text(0));
  return names;
}

}  // namespace

void store::check_columns(Connection& connection, bool require_tables) {
  {
    Query query(connection, SELECT_TRIGGER_OR_VIEW);
    if (query.step()) {
      const bool trigger = query.text(0) == "trigger";
      throw DatabaseError(std::string("Датотеката не е база на оваа програма: содржи ") +
                          (trigger ? "тригер „" : "поглед (view) „") + query.text(1) +
                          (trigger ? "“, а програмата никогаш не создава тригери."
                                   : "“, а програмата никогаш не создава погледи."));
    }
  }
  for (const TableColumns& table : PROGRAM_COLUMNS) {
    const std::vector<std::string> names = column_names(connection, table.table);
    if (names.empty()) {
      // Payments, the buyers and the e-Faktura answers are added on open to
      // older files.
      if (require_tables && std::string_view(table.table) != "payments" &&
          std::string_view(table.table) != "buyers" &&
          std::string_view(table.table) != "efaktura_documents") {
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

void store::ensure_schema(Connection& connection) {
  // The tables the file has are checked before the schema indexes their
  // columns: a missing one would otherwise fail there in SQLite's words.
  check_columns(connection, false);
  connection.db().exec(SCHEMA);
  // Only the table of payments may be missing now: the schema has just
  // created the other three where they were.
  check_columns(connection, false);
  connection.db().exec(PAYMENTS_SCHEMA);
  const std::vector<std::string> names = column_names(connection, "invoices");
  for (const AddedColumn& column : KIND_COLUMNS) {
    if (std::find(names.begin(), names.end(), column.name) == names.end()) {
      connection.db().exec(column.definition);
    }
  }
  connection.db().exec(KINDS_INDEX);
  {
    const std::vector<std::string> payment_columns = column_names(connection, "payments");
    if (std::find(payment_columns.begin(), payment_columns.end(), "payment_type") ==
        payment_columns.end()) {
      connection.db().exec(PAYMENT_TYPE_COLUMN);
    }
  }
  add_efaktura_table(connection);
  connection.db().exec(BUYERS_SCHEMA);
}

void check_schema(const std::filesystem::path& path) {
  guarded(path, [&] {
    Connection connection(path, SQLite::OPEN_READONLY);
    store::check_columns(connection, true);
  });
}

}  // namespace fakturi
