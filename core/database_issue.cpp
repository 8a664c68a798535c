// What an invoice keeps of its issue besides its header and items: the date
// of supply and the ground for charging no VAT, the seller's details as they
// were when it was issued, and the logos those details print, each kept once.
#include "core/company.h"
#include "core/database.h"
#include "core/fingerprint.h"
#include "core/store_internal.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <string_view>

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

// New tables beside those of every file, added on open: a file with them
// stays readable by earlier versions of the program, which never look at
// them. The cascade removes an invoice's rows with the invoice, also when an
// earlier version deletes it, since every version switches foreign keys on.
// A logo is kept once by its fingerprint, however many copies of the seller
// name it; it is never removed while one does.
constexpr const char* ISSUE_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS invoice_issue (
    invoice_id INTEGER PRIMARY KEY REFERENCES invoices(id) ON DELETE CASCADE,
    supply_date TEXT NOT NULL DEFAULT '',
    exemption_code TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS invoice_seller (
    invoice_id INTEGER PRIMARY KEY REFERENCES invoices(id) ON DELETE CASCADE,
    name TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    tax_no TEXT NOT NULL DEFAULT '',
    contact TEXT NOT NULL DEFAULT '',
    place TEXT NOT NULL DEFAULT '',
    person TEXT NOT NULL DEFAULT '',
    bank_account_1 TEXT NOT NULL DEFAULT '',
    bank_1 TEXT NOT NULL DEFAULT '',
    bank_account_2 TEXT NOT NULL DEFAULT '',
    bank_2 TEXT NOT NULL DEFAULT '',
    bank_account_3 TEXT NOT NULL DEFAULT '',
    bank_3 TEXT NOT NULL DEFAULT '',
    vat_payer INTEGER NOT NULL DEFAULT 1,
    logo TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS logos (
    fingerprint TEXT PRIMARY KEY,
    image BLOB NOT NULL
);
)sql";

constexpr const char* SAVE_ISSUE = R"sql(
INSERT OR REPLACE INTO invoice_issue (invoice_id, supply_date, exemption_code) VALUES (?, ?, ?)
)sql";

constexpr const char* SAVE_SELLER = R"sql(
INSERT OR REPLACE INTO invoice_seller (
    invoice_id, name, address, tax_no, contact, place, person,
    bank_account_1, bank_1, bank_account_2, bank_2, bank_account_3, bank_3, vat_payer, logo)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
)sql";

constexpr const char* SELECT_ISSUE = R"sql(
SELECT supply_date, exemption_code FROM invoice_issue WHERE invoice_id = ?
)sql";

constexpr const char* SELECT_SELLER = R"sql(
SELECT name, address, tax_no, contact, place, person,
       bank_account_1, bank_1, bank_account_2, bank_2, bank_account_3, bank_3, vat_payer, logo
FROM invoice_seller WHERE invoice_id = ?
)sql";

constexpr const char* SAVE_LOGO = R"sql(
INSERT OR IGNORE INTO logos (fingerprint, image) VALUES (?, ?)
)sql";

constexpr const char* SELECT_LOGO = R"sql(SELECT image FROM logos WHERE fingerprint = ?)sql";

// ---------------------------------------------------------------------------

}  // namespace

void store::ensure_issue_tables(Connection& connection) { connection.db().exec(ISSUE_SCHEMA); }

void store::save_issue(Connection& connection, std::int64_t id, const IssueDetails& details,
                       const CompanyDetails* seller) {
  SQLite::Statement issue(connection.db(), SAVE_ISSUE);
  issue.bind(1, id);
  issue.bind(2, details.supply_date);
  issue.bind(3, details.exemption_code);
  issue.exec();
  if (seller == nullptr) return;
  SQLite::Statement save(connection.db(), SAVE_SELLER);
  int column = 1;
  save.bind(column++, id);
  for (const std::string* text : {&seller->name, &seller->address, &seller->tax_no,
                                  &seller->contact, &seller->place, &seller->person}) {
    save.bind(column++, *text);
  }
  for (const BankAccount& account : seller->accounts) {
    save.bind(column++, account.account);
    save.bind(column++, account.bank);
  }
  save.bind(column++, seller->vat_payer ? 1 : 0);
  save.bind(column++, seller->logo);
  save.exec();
}

IssueRecord store::read_issue(Connection& connection, std::int64_t id) {
  IssueRecord record;
  {
    Query query(connection, SELECT_ISSUE);
    query.bind(1, id);
    if (query.step()) {
      record.details.supply_date = query.text(0);
      record.details.exemption_code = query.text(1);
    }
  }
  Query query(connection, SELECT_SELLER);
  query.bind(1, id);
  if (query.step()) {
    CompanyDetails seller;
    int column = 0;
    for (std::string* text : {&seller.name, &seller.address, &seller.tax_no, &seller.contact,
                              &seller.place, &seller.person}) {
      *text = query.text(column++);
    }
    for (BankAccount& account : seller.accounts) {
      account.account = query.text(column++);
      account.bank = query.text(column++);
    }
    seller.vat_payer = query.integer(column++) != 0;
    seller.logo = query.text(column++);
    record.seller = std::move(seller);
  }
  return record;
}

IssueRecord Database::issue_record(std::int64_t id) {
  return guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_READ);
    return store::read_issue(connection, id);
  });
}

std::string Database::save_logo(std::string_view image) {
  if (image.size() > MAX_LOGO_BYTES) throw InvalidInput(LOGO_TOO_LARGE_MESSAGE);
  const std::string fingerprint = sha256_hex(image);
  guarded(path_, [&] {
    Connection connection(path_);
    Transaction transaction(connection, BEGIN_WRITE);
    SQLite::Statement save(connection.db(), SAVE_LOGO);
    save.bind(1, fingerprint);
    save.bind(2, image.data(), static_cast<int>(image.size()));
    save.exec();
    transaction.commit();
  });
  return fingerprint;
}

std::optional<std::string> store::read_logo(Connection& connection, std::string_view fingerprint) {
  SQLite::Statement select(connection.db(), SELECT_LOGO);
  select.bind(1, std::string(fingerprint));
  if (!select.executeStep()) return std::nullopt;
  const SQLite::Column image = select.getColumn(0);
  return std::string(static_cast<const char*>(image.getBlob()),
                     static_cast<std::size_t>(image.getBytes()));
}

std::optional<std::string> Database::logo(std::string_view fingerprint) {
  return guarded(path_, [&]() -> std::optional<std::string> {
    Connection connection(path_);
    return store::read_logo(connection, fingerprint);
  });
}

}  // namespace fakturi
