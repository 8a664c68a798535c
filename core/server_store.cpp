#include "core/server_store.h"

#include "core/company.h"
#include "core/fingerprint.h"

#include "core/database.h"
#include "core/dates.h"
#include "core/document_rules.h"
#include "core/list_order.h"
#include "core/paid_sums.h"
#include "core/receivables.h"
#include "core/server_connection.h"
#include "core/vat_sums.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

using boost::multiprecision::cpp_int;
using server::BEGIN_READ;
using server::BEGIN_WRITE;
using server::Connection;
using server::Param;
using server::Result;
using server::text_array;
using server::Transaction;

// ---------------------------------------------------------------------------
// SQL
//
// Texts are compared as the file compares them, byte by byte (COLLATE "C"),
// whatever collation the database was created with. The search matches as
// the file's LIKE does: "%" and "_" are wildcards, there is no escape
// character, and only the letters A to Z match either case, which folding
// both sides with translate() gives (lower() would fold Cyrillic too).

#define FAKTURI_ASCII_FOLD(column)                                                             \
  "translate(" column ", 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') COLLATE " \
                      "\"C\""

constexpr const char* MATCHES_SEARCH = " WHERE " FAKTURI_ASCII_FOLD(
    "number") " LIKE $1 ESCAPE '' OR " FAKTURI_ASCII_FOLD("customer_name") " LIKE $1 ESCAPE ''";

constexpr const char* SELECT_BUYER_EMAIL = R"sql(SELECT email FROM buyers WHERE key = $1)sql";

constexpr const char* SAVE_BUYER_EMAIL = R"sql(
INSERT INTO buyers (key, tax_no, name, email) VALUES ($1, $2, $3, $4)
ON CONFLICT (key) DO UPDATE SET tax_no = EXCLUDED.tax_no, name = EXCLUDED.name,
                                email = EXCLUDED.email
)sql";

constexpr const char* SELECT_BUYER_ADDRESS = R"sql(
SELECT street, street_number, postal_code, city, country_code, vat_number
FROM buyers WHERE key = $1
)sql";

constexpr const char* SAVE_BUYER_ADDRESS = R"sql(
INSERT INTO buyers (key, tax_no, name, street, street_number, postal_code, city, country_code,
                    vat_number)
VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)
ON CONFLICT (key) DO UPDATE SET tax_no = EXCLUDED.tax_no, name = EXCLUDED.name,
    street = EXCLUDED.street, street_number = EXCLUDED.street_number,
    postal_code = EXCLUDED.postal_code, city = EXCLUDED.city,
    country_code = EXCLUDED.country_code, vat_number = EXCLUDED.vat_number
)sql";

constexpr const char* SELECT_SETTINGS = R"sql(SELECT key, value FROM settings)sql";

constexpr const char* SAVE_SETTINGS = R"sql(
INSERT INTO settings (key, value)
SELECT * FROM unnest($1::text[], $2::text[])
ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value
)sql";

constexpr const char* SELECT_NUMBERS_OF_YEAR = R"sql(
SELECT number FROM invoices WHERE number LIKE $1::text || '%/' || $2::text ESCAPE ''
)sql";

// The document a new one refers to, locked until the write's end, so that two
// notes to one invoice saved at once are checked one after the other.
constexpr const char* LOCK_HEADER = R"sql(
SELECT id, number, issue_date, customer_name, grand_total, kind,
       coalesce(refers_to::text, ''), reason_code, reason
FROM invoices WHERE id = $1::bigint FOR UPDATE
)sql";

constexpr const char* SELECT_REFERENCE = R"sql(
SELECT number, issue_date, kind FROM invoices WHERE id = $1::bigint
)sql";

constexpr const char* SELECT_REFERRING = R"sql(
SELECT id, kind, number FROM invoices WHERE refers_to = $1::bigint ORDER BY id
)sql";

constexpr const char* SELECT_REFERRING_HEADERS = R"sql(
SELECT id, number, issue_date, due_date, customer_name, customer_address, customer_tax_no,
       note, subtotal, vat_total, grand_total, created_at, kind, coalesce(refers_to::text, ''),
       reason_code, reason
FROM invoices WHERE refers_to = $1::bigint ORDER BY id
)sql";

// The header only when no invoice has its number yet, so that a refused
// number takes no id from the sequence; two saves at the same moment still
// meet the UNIQUE constraint. The items follow in the same statement, all
// of them in one INSERT over the arrays of their columns.
constexpr const char* NEW_INVOICE_AND_ITEMS = R"sql(
WITH new_invoice AS (
  INSERT INTO invoices (number, issue_date, due_date, customer_name, customer_address,
                        customer_tax_no, note, subtotal, vat_total, grand_total,
                        kind, refers_to, reason_code, reason)
  SELECT $1::text, $2::text, $3::text, $4::text, $5::text, $6::text, $7::text, $8::text,
         $9::text, $10::text, $19::text, NULLIF($20::text, '')::bigint, $21::text, $22::text
  WHERE NOT EXISTS (SELECT 1 FROM invoices WHERE number = $1::text)
  RETURNING id
), new_items AS (
  INSERT INTO invoice_items (invoice_id, position, description, unit, quantity, price,
                             vat_rate, base, vat_amount, total, tax_indicator)
  SELECT new_invoice.id, item.position, item.description, item.unit, item.quantity,
         item.price, item.vat_rate, item.base, item.vat_amount, item.total, item.tax_indicator
  FROM new_invoice,
       unnest($11::text[], $12::text[], $13::text[], $14::text[], $15::text[], $16::text[],
              $17::text[], $18::text[], $23::text[]) WITH ORDINALITY
         AS item(description, unit, quantity, price, vat_rate, base, vat_amount, total,
                 tax_indicator, position)
  ORDER BY item.position
))sql";

const std::string INSERT_INVOICE = std::string(NEW_INVOICE_AND_ITEMS) + R"sql(
SELECT id FROM new_invoice
)sql";

// As INSERT_INVOICE, with the issue details ($24, $25) and the seller as at
// issue ($26 to $39) of the new invoice in the same statement: none of them
// when the number is refused.
const std::string INSERT_ISSUED_INVOICE = std::string(NEW_INVOICE_AND_ITEMS) + R"sql(, new_issue AS (
  INSERT INTO invoice_issue (invoice_id, supply_date, exemption_code)
  SELECT id, $24::text, $25::text FROM new_invoice
), new_seller AS (
  INSERT INTO invoice_seller (invoice_id, name, address, tax_no, contact, place, person,
                              bank_account_1, bank_1, bank_account_2, bank_2, bank_account_3,
                              bank_3, vat_payer, logo)
  SELECT id, $26::text, $27::text, $28::text, $29::text, $30::text, $31::text, $32::text,
         $33::text, $34::text, $35::text, $36::text, $37::text, $38::integer, $39::text
  FROM new_invoice
)
SELECT id FROM new_invoice
)sql";

// The header, then the old items out and the new ones in, in one statement.
constexpr const char* UPDATE_INVOICE = R"sql(
WITH changed AS (
  UPDATE invoices
  SET number = $1::text, issue_date = $2::text, due_date = $3::text, customer_name = $4::text,
      customer_address = $5::text, customer_tax_no = $6::text, note = $7::text,
      subtotal = $8::text, vat_total = $9::text, grand_total = $10::text,
      kind = $19::text, refers_to = NULLIF($20::text, '')::bigint, reason_code = $21::text,
      reason = $22::text
  WHERE id = $24::bigint
  RETURNING id
), old_items AS (
  DELETE FROM invoice_items WHERE invoice_id IN (SELECT id FROM changed)
), new_items AS (
  INSERT INTO invoice_items (invoice_id, position, description, unit, quantity, price,
                             vat_rate, base, vat_amount, total, tax_indicator)
  SELECT changed.id, item.position, item.description, item.unit, item.quantity,
         item.price, item.vat_rate, item.base, item.vat_amount, item.total, item.tax_indicator
  FROM changed,
       unnest($11::text[], $12::text[], $13::text[], $14::text[], $15::text[], $16::text[],
              $17::text[], $18::text[], $23::text[]) WITH ORDINALITY
         AS item(description, unit, quantity, price, vat_rate, base, vat_amount, total,
                 tax_indicator, position)
  ORDER BY item.position
)
SELECT id FROM changed
)sql";

constexpr const char* DELETE_INVOICE = R"sql(DELETE FROM invoices WHERE id = $1::bigint)sql";

constexpr const char* SAVE_ISSUE = R"sql(
INSERT INTO invoice_issue (invoice_id, supply_date, exemption_code)
VALUES ($1::bigint, $2::text, $3::text)
ON CONFLICT (invoice_id) DO UPDATE
SET supply_date = EXCLUDED.supply_date, exemption_code = EXCLUDED.exemption_code
)sql";

constexpr const char* SAVE_SELLER = R"sql(
INSERT INTO invoice_seller (invoice_id, name, address, tax_no, contact, place, person,
                            bank_account_1, bank_1, bank_account_2, bank_2, bank_account_3,
                            bank_3, vat_payer, logo)
VALUES ($1::bigint, $2::text, $3::text, $4::text, $5::text, $6::text, $7::text, $8::text,
        $9::text, $10::text, $11::text, $12::text, $13::text, $14::integer, $15::text)
ON CONFLICT (invoice_id) DO UPDATE
SET name = EXCLUDED.name, address = EXCLUDED.address, tax_no = EXCLUDED.tax_no,
    contact = EXCLUDED.contact, place = EXCLUDED.place, person = EXCLUDED.person,
    bank_account_1 = EXCLUDED.bank_account_1, bank_1 = EXCLUDED.bank_1,
    bank_account_2 = EXCLUDED.bank_account_2, bank_2 = EXCLUDED.bank_2,
    bank_account_3 = EXCLUDED.bank_account_3, bank_3 = EXCLUDED.bank_3,
    vat_payer = EXCLUDED.vat_payer, logo = EXCLUDED.logo
)sql";

constexpr const char* SELECT_ISSUE = R"sql(
SELECT supply_date, exemption_code FROM invoice_issue WHERE invoice_id = $1::bigint
)sql";

constexpr const char* SELECT_SELLER = R"sql(
SELECT name, address, tax_no, contact, place, person, bank_account_1, bank_1, bank_account_2,
       bank_2, bank_account_3, bank_3, vat_payer, logo
FROM invoice_seller WHERE invoice_id = $1::bigint
)sql";

// The image travels as hexadecimal text, as every parameter is text.
constexpr const char* SAVE_LOGO = R"sql(
INSERT INTO logos (fingerprint, image) VALUES ($1::text, decode($2::text, 'hex'))
ON CONFLICT (fingerprint) DO NOTHING
)sql";

constexpr const char* SELECT_LOGO = R"sql(
SELECT encode(image, 'hex') FROM logos WHERE fingerprint = $1::text
)sql";

constexpr const char* SELECT_SETTING = R"sql(SELECT value FROM settings WHERE key = $1::text)sql";

constexpr const char* INVOICE_COLUMNS =
    "SELECT id, number, issue_date, due_date, customer_name, customer_address, customer_tax_no, "
    "note, subtotal, vat_total, grand_total, created_at, kind, coalesce(refers_to::text, ''), "
    "reason_code, reason FROM invoices";

constexpr const char* SUMMARY_COLUMNS =
    "SELECT id, number, issue_date, customer_name, subtotal, vat_total, grand_total, kind, "
    "coalesce(refers_to::text, '') FROM invoices";

constexpr const char* LIST_ROW_COLUMNS =
    "SELECT id, number, issue_date, due_date, customer_name, subtotal, vat_total, grand_total, "
    "saved_by, kind, coalesce(refers_to::text, '') FROM invoices";

constexpr const char* SELECT_INVOICE_EXISTS = "SELECT 1 FROM invoices WHERE id = $1::bigint";

constexpr const char* SELECT_INVOICE = R"sql(
SELECT id, number, issue_date, due_date, customer_name, customer_address, customer_tax_no,
       note, subtotal, vat_total, grand_total, created_at, kind, coalesce(refers_to::text, ''),
       reason_code, reason
FROM invoices WHERE id = $1::bigint
)sql";

constexpr const char* SELECT_ITEMS_OF_INVOICE = R"sql(
SELECT id, invoice_id, position, description, unit, quantity, price, vat_rate, base,
       vat_amount, total, tax_indicator
FROM invoice_items WHERE invoice_id = $1::bigint ORDER BY position
)sql";

// Per name, the invoice with the highest id; newest first.
constexpr const char* SELECT_KNOWN_BUYERS = R"sql(
SELECT id, customer_name, customer_address, customer_tax_no FROM (
  SELECT DISTINCT ON (customer_name COLLATE "C")
         id, customer_name, customer_address, customer_tax_no
  FROM invoices
  ORDER BY customer_name COLLATE "C", id DESC
) AS latest
ORDER BY id DESC
)sql";

// Per description, the use with the highest invoice id, then position; newest first.
constexpr const char* SELECT_KNOWN_ITEMS = R"sql(
SELECT invoice_id, position, description, unit, price, vat_rate FROM (
  SELECT DISTINCT ON (description COLLATE "C")
         invoice_id, position, description, unit, price, vat_rate
  FROM invoice_items
  ORDER BY description COLLATE "C", invoice_id DESC, position DESC
) AS latest
ORDER BY invoice_id DESC, position DESC
)sql";

// Only for an invoice that exists, so that a refused payment takes no id;
// the foreign key still refuses one whose invoice goes meanwhile.
constexpr const char* INSERT_PAYMENT = R"sql(
INSERT INTO payments (invoice_id, paid_on, amount, note, payment_type)
SELECT $1::bigint, $2::text, $3::text, $4::text, $5::text
WHERE EXISTS (SELECT 1 FROM invoices WHERE id = $1::bigint)
RETURNING id
)sql";

constexpr const char* DELETE_PAYMENT = R"sql(DELETE FROM payments WHERE id = $1::bigint)sql";

constexpr const char* SELECT_PAYMENTS_OF_INVOICE = R"sql(
SELECT id, invoice_id, paid_on, amount, note, payment_type FROM payments
WHERE invoice_id = $1::bigint ORDER BY paid_on COLLATE "C", id
)sql";

constexpr const char* INSERT_EFAKTURA_RECORD = R"sql(
INSERT INTO efaktura_documents
    (invoice_id, euid, qr_link, received_at, status_code, status_name, status_checked_at)
VALUES ($1::bigint, $2::text, $3::text, $4::text, $5::text, $6::text, $7::text)
)sql";

constexpr const char* UPDATE_EFAKTURA_STATUS = R"sql(
UPDATE efaktura_documents SET status_code = $1::text, status_name = $2::text, status_checked_at = $3::text
WHERE invoice_id = $4::bigint
)sql";

constexpr const char* SELECT_EFAKTURA_RECORDS = R"sql(
SELECT invoice_id, euid, qr_link, received_at, status_code, status_name, status_checked_at
FROM efaktura_documents
)sql";

constexpr const char* SELECT_EFAKTURA_RECORD = R"sql(
SELECT invoice_id, euid, qr_link, received_at, status_code, status_name, status_checked_at
FROM efaktura_documents WHERE invoice_id = $1::bigint
)sql";

constexpr const char* SELECT_PAYMENTS_BETWEEN = R"sql(
SELECT id, invoice_id, paid_on, amount, note, payment_type FROM payments
WHERE paid_on COLLATE "C" BETWEEN $1::text AND $2::text
ORDER BY paid_on COLLATE "C", id
)sql";

// The whole list and every payment, streamed (COPY takes no parameters, so
// only these fixed statements go this way). The list comes in the table's
// own order, read straight along it: sorting the rows' indices on the
// client costs less than the server's ordered index scan and sort.
constexpr const char* COPY_ALL_LIST_ROWS = R"sql(
COPY (SELECT id, number, issue_date, due_date, customer_name, subtotal, vat_total, grand_total,
             saved_by, kind, coalesce(refers_to::text, '') FROM invoices) TO STDOUT
)sql";
constexpr const char* COPY_ALL_PAYMENTS = R"sql(
COPY (SELECT invoice_id, paid_on, amount FROM payments) TO STDOUT
)sql";
// What the buyers' balances read of every document, in id order.
constexpr const char* COPY_RECEIVABLE_ROWS = R"sql(
COPY (SELECT id, number, issue_date, due_date, customer_name, customer_tax_no, customer_address,
             grand_total, kind, coalesce(refers_to::text, ''), reason_code FROM invoices
      ORDER BY id) TO STDOUT
)sql";
// The planner's estimate of the rows, to size the list once without counting them.
constexpr const char* ESTIMATE_INVOICES = R"sql(
SELECT reltuples::bigint FROM pg_class WHERE oid = 'invoices'::regclass
)sql";
constexpr const char* EXPORT_SNAPSHOT = R"sql(SELECT pg_export_snapshot())sql";

// The documents that refer to another, for the list: notes and cancellations
// to their invoice, an invoice to its pro-forma.
constexpr const char* SELECT_REFERRING_FOR_LIST = R"sql(
SELECT id, refers_to, kind, number, grand_total, reason_code FROM invoices
WHERE refers_to IS NOT NULL ORDER BY id
)sql";

// The payments of the matching documents and of the notes and cancellations
// of matching invoices, which count with their invoice.
constexpr const char* SELECT_PAYMENTS_OF_MATCHING =
    "SELECT p.invoice_id, p.paid_on, p.amount FROM payments p WHERE p.invoice_id IN "
    "(SELECT id FROM invoices WHERE " FAKTURI_ASCII_FOLD(
        "number") " LIKE $1 ESCAPE '' OR " FAKTURI_ASCII_FOLD("customer_name") " LIKE $1 ESCAPE "
                                                                               "'') "
    "OR p.invoice_id IN (SELECT n.id FROM invoices n JOIN invoices i ON i.id = n.refers_to "
    "WHERE n.kind IN ('credit_note', 'debit_note', 'storno') AND (" FAKTURI_ASCII_FOLD(
        "i.number") " LIKE $1 ESCAPE '' OR " FAKTURI_ASCII_FOLD("i.customer_name") " LIKE $1 "
                                                                                   "ESCAPE ''))";

constexpr const char* SELECT_LEDGER_INVOICES = R"sql(
SELECT i.id, i.number, i.issue_date, i.due_date, i.customer_name, i.customer_tax_no,
       i.subtotal, i.vat_total, i.grand_total, i.kind, coalesce(r.number, ''),
       i.reason_code, r.subtotal, r.vat_total, r.grand_total
FROM invoices AS i LEFT JOIN invoices AS r
  ON r.id = i.refers_to AND (i.kind IN ('credit_note', 'debit_note', 'storno')
                             OR (i.kind = 'invoice' AND i.reason_code <> ''))
WHERE i.issue_date COLLATE "C" BETWEEN $1::text AND $2::text AND i.kind <> 'proforma'
ORDER BY i.issue_date COLLATE "C", i.id
)sql";

constexpr const char* SELECT_ITEMS_OF_PERIOD = R"sql(
SELECT t.invoice_id, t.vat_rate, t.base, t.vat_amount
FROM invoices AS i JOIN invoice_items AS t ON t.invoice_id = i.id
WHERE i.issue_date COLLATE "C" BETWEEN $1::text AND $2::text AND i.kind <> 'proforma'
ORDER BY i.issue_date COLLATE "C", i.id, t.position
)sql";

// The items of the invoices that the period's corrections replace, by
// correction in ledger order: what each correction's row takes away.
constexpr const char* SELECT_REPLACED_ITEMS_OF_PERIOD = R"sql(
SELECT c.id, t.vat_rate, t.base, t.vat_amount
FROM invoices AS c JOIN invoice_items AS t ON t.invoice_id = c.refers_to
WHERE c.issue_date COLLATE "C" BETWEEN $1::text AND $2::text
  AND c.kind = 'invoice' AND c.reason_code <> ''
ORDER BY c.issue_date COLLATE "C", c.id, t.position
)sql";

#undef FAKTURI_ASCII_FOLD

// ---------------------------------------------------------------------------

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The LIKE pattern of a search: "%" + search + "%", folded as the column is.
std::string search_pattern(std::string_view search) { return "%" + ascii_lower(search) + "%"; }

// The statement over `columns` for `search`: all rows for an empty search,
// which matches every text.
std::string filtered(const char* columns, std::string_view search) {
  return search.empty() ? std::string(columns) : std::string(columns) + MATCHES_SEARCH;
}

Result run_filtered(Connection& connection, const char* columns, std::string_view search) {
  const std::string sql = filtered(columns, search);
  if (search.empty()) return connection.run(sql.c_str());
  return connection.run(sql.c_str(), {search_pattern(search)});
}

// The ten header texts and the items as eight text arrays: parameters 1 to
// 18; the kind, reference and reason 19 to 22; the items' tax indicators 23.
std::vector<Param> invoice_params(const InvoiceFields& f, const std::vector<ItemValues>& items) {
  std::vector<Param> params = {f.number,           f.issue_date,      f.due_date, f.customer_name,
                               f.customer_address, f.customer_tax_no, f.note,     f.subtotal,
                               f.vat_total,        f.grand_total};
  for (std::string ItemValues::*column :
       {&ItemValues::description, &ItemValues::unit, &ItemValues::quantity, &ItemValues::price,
        &ItemValues::vat_rate, &ItemValues::base, &ItemValues::vat_amount, &ItemValues::total}) {
    std::vector<std::string_view> texts;
    texts.reserve(items.size());
    for (const ItemValues& item : items) texts.push_back(item.*column);
    params.emplace_back(text_array(texts));
  }
  params.emplace_back(std::string(kind_key(f.kind)));
  params.emplace_back(f.refers_to ? std::to_string(*f.refers_to) : std::string());
  params.emplace_back(f.reason_code);
  params.emplace_back(f.reason);
  std::vector<std::string_view> indicators;
  indicators.reserve(items.size());
  for (const ItemValues& item : items) indicators.push_back(item.tax_indicator);
  params.emplace_back(text_array(indicators));
  return params;
}

// The seller's texts, its VAT payer flag and its logo, in SAVE_SELLER's order.
void append_seller_params(std::vector<Param>& params, const CompanyDetails& seller) {
  for (const std::string* text : {&seller.name, &seller.address, &seller.tax_no, &seller.contact,
                                  &seller.place, &seller.person}) {
    params.emplace_back(*text);
  }
  for (const BankAccount& account : seller.accounts) {
    params.emplace_back(account.account);
    params.emplace_back(account.bank);
  }
  params.emplace_back(seller.vat_payer ? 1 : 0);
  params.emplace_back(seller.logo);
}

// Stores the issue details of invoice `id` and, when given, its seller.
void save_issue(Connection& c, std::int64_t id, const IssueDetails& details,
                const CompanyDetails* seller) {
  c.run_prepared(SAVE_ISSUE, {id, details.supply_date, details.exemption_code});
  if (seller == nullptr) return;
  std::vector<Param> params = {id};
  append_seller_params(params, *seller);
  c.run_prepared(SAVE_SELLER, params);
}

std::string hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    text += DIGITS[b >> 4];
    text += DIGITS[b & 0xf];
  }
  return text;
}

std::string unhex(std::string_view text) {
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw DatabaseError("the server returned no hexadecimal text");
  };
  if (text.size() % 2 != 0) throw DatabaseError("the server returned no hexadecimal text");
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bytes += static_cast<char>(value(text[i]) << 4 | value(text[i + 1]));
  }
  return bytes;
}

std::optional<std::int64_t> optional_id(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return server::to_integer(text);
}

// The header of a row of LOCK_HEADER.
InvoiceRow read_header(const Result& r, int row) {
  InvoiceRow out;
  out.id = r.integer(row, 0);
  out.number = r.view(row, 1);
  out.issue_date = r.view(row, 2);
  out.customer_name = r.view(row, 3);
  out.grand_total = r.view(row, 4);
  out.kind = kind_from_key(r.view(row, 5));
  out.refers_to = optional_id(r.view(row, 6));
  out.reason_code = r.view(row, 7);
  out.reason = r.view(row, 8);
  return out;
}

std::vector<ItemRow> read_items(const Result& r) {
  std::vector<ItemRow> items;
  for (int i = 0; i < r.rows(); ++i) {
    ItemRow& row = items.emplace_back();
    row.id = r.integer(i, 0);
    row.invoice_id = r.integer(i, 1);
    row.position = r.integer(i, 2);
    row.description = r.view(i, 3);
    row.unit = r.view(i, 4);
    row.quantity = r.view(i, 5);
    row.price = r.view(i, 6);
    row.vat_rate = r.view(i, 7);
    row.base = r.view(i, 8);
    row.vat_amount = r.view(i, 9);
    row.total = r.view(i, 10);
    row.tax_indicator = r.view(i, 11);
  }
  return items;
}

// The header of document `id`, its row locked for the transaction; none when missing.
std::optional<InvoiceRow> locked_header(Connection& c, std::int64_t id) {
  const Result r = c.run(LOCK_HEADER, {id});
  if (r.rows() == 0) return std::nullopt;
  return read_header(r, 0);
}

std::vector<ReferringDocument> referring(Connection& c, std::int64_t id, bool with_items);

ReferenceState reference_state(Connection& c, std::optional<std::int64_t> refers_to) {
  ReferenceState state;
  if (!refers_to) return state;
  state.target = locked_header(c, *refers_to);
  if (!state.target) return state;
  state.target_items = read_items(c.run(SELECT_ITEMS_OF_INVOICE, {*refers_to}));
  state.referring = referring(c, *refers_to, true);
  drop_voided_notes(state.referring, [&](std::int64_t note) {
    return cancellation(referring(c, note, false)) != nullptr;
  });
  return state;
}

std::vector<ReferringDocument> referring(Connection& c, std::int64_t id, bool with_items) {
  std::vector<ReferringDocument> documents;
  const Result r = c.run(SELECT_REFERRING, {id});
  for (int i = 0; i < r.rows(); ++i) {
    ReferringDocument& document = documents.emplace_back();
    document.id = r.integer(i, 0);
    document.kind = kind_from_key(r.view(i, 1));
    document.number = r.view(i, 2);
  }
  if (with_items) {
    for (ReferringDocument& document : documents) {
      document.items = read_items(c.run(SELECT_ITEMS_OF_INVOICE, {document.id}));
    }
  }
  return documents;
}

void read_invoice(const Result& r, int row, InvoiceRow& out) {
  out.id = r.integer(row, 0);
  out.number = r.view(row, 1);
  out.issue_date = r.view(row, 2);
  out.due_date = r.view(row, 3);
  out.customer_name = r.view(row, 4);
  out.customer_address = r.view(row, 5);
  out.customer_tax_no = r.view(row, 6);
  out.note = r.view(row, 7);
  out.subtotal = r.view(row, 8);
  out.vat_total = r.view(row, 9);
  out.grand_total = r.view(row, 10);
  out.created_at = r.view(row, 11);
  out.kind = kind_from_key(r.view(row, 12));
  out.refers_to = optional_id(r.view(row, 13));
  out.reason_code = r.view(row, 14);
  out.reason = r.view(row, 15);
}

}  // namespace

// ---------------------------------------------------------------------------

ServerStore::ServerStore(std::string uri, std::string password)
    : uri_(std::move(uri)), password_(std::move(password)) {
  init();
}

ServerStore::~ServerStore() = default;

std::string ServerStore::location() const {
  if (const std::optional<ServerLogin> login = parse_server_uri(uri_)) return server_uri(*login);
  return "postgresql://";
}

std::unique_ptr<Store> ServerStore::reopen() const {
  return std::make_unique<ServerStore>(uri_, password_);
}

Connection& ServerStore::side_connection() {
  if (!side_ || !side_->alive()) {
    side_.reset();
    side_ = std::make_unique<Connection>(uri_, password_);
  }
  return *side_;
}

Connection& ServerStore::connection() {
  if (!connection_ || !connection_->alive()) {
    connection_.reset();
    connection_ = std::make_unique<Connection>(uri_, password_);
  }
  return *connection_;
}

void ServerStore::init() { server::ensure_schema(connection()); }

std::map<std::string, std::string> ServerStore::settings() {
  const Result r = connection().run(SELECT_SETTINGS);
  std::map<std::string, std::string> result;
  for (int i = 0; i < r.rows(); ++i) result.insert_or_assign(r.text(i, 0), r.text(i, 1));
  return result;
}

void ServerStore::save_settings(const std::vector<std::pair<std::string, std::string>>& values) {
  // One row per key with its last value, as writing the pairs in order leaves it.
  std::vector<std::string_view> keys, texts;
  std::unordered_map<std::string_view, std::size_t> at;
  for (const auto& [key, value] : values) {
    if (const auto found = at.find(key); found != at.end()) {
      texts[found->second] = value;
      continue;
    }
    at.emplace(key, keys.size());
    keys.push_back(key);
    texts.push_back(value);
  }
  if (keys.empty()) return;
  connection().run(SAVE_SETTINGS, {text_array(keys), text_array(texts)});
}

std::string ServerStore::next_number() { return next_number(current_year()); }

std::string ServerStore::next_number(int year) { return next_number(DocumentKind::invoice, year); }

std::string ServerStore::next_number(DocumentKind kind, int year) {
  const std::string_view prefix = number_prefix(kind);
  const Result r = connection().run(SELECT_NUMBERS_OF_YEAR, {prefix, year});
  std::optional<cpp_int> best;
  for (int i = 0; i < r.rows(); ++i) {
    if (auto count = parse_series_count(r.view(i, 0), prefix); count && (!best || *count > *best)) {
      best = std::move(count);
    }
  }
  return std::string(prefix) + number_after(best.value_or(0), year);
}

std::int64_t ServerStore::save_invoice(const InvoiceFields& fields,
                                       const std::vector<ItemValues>& items) {
  return insert_invoice(fields, items, nullptr, nullptr);
}

std::int64_t ServerStore::insert_invoice(const InvoiceFields& fields,
                                         const std::vector<ItemValues>& items,
                                         const IssueDetails* details,
                                         const CompanyDetails* seller) {
  Connection& c = connection();
  std::vector<Param> params = invoice_params(fields, items);
  const std::string* insert = &INSERT_INVOICE;
  if (details != nullptr) {
    insert = &INSERT_ISSUED_INVOICE;
    params.emplace_back(details->supply_date);
    params.emplace_back(details->exemption_code);
    append_seller_params(params, *seller);
  }
  std::optional<Transaction> transaction;
  if (fields.refers_to) {
    // A note or a cancellation: the document it refers to is read and locked
    // first, in a transaction of its own.
    transaction.emplace(c, server::BEGIN_WRITE);
    check_document(fields, items, std::nullopt, reference_state(c, fields.refers_to));
  } else {
    // Nothing to read first: the one statement is the whole write, and the
    // server runs it as a transaction of its own, in one round trip.
    check_document(fields, items, std::nullopt, ReferenceState{});
  }
  const Result r = c.run_prepared(insert->c_str(), params);
  if (r.rows() == 0) {
    throw IntegrityError("duplicate key value violates unique constraint: number " + fields.number);
  }
  if (transaction) transaction->commit();
  return r.integer(0, 0);
}

void ServerStore::update_invoice(std::int64_t id, const InvoiceFields& fields,
                                 const std::vector<ItemValues>& items) {
  replace_invoice(id, fields, items, nullptr, nullptr);
}

void ServerStore::replace_invoice(std::int64_t id, const InvoiceFields& fields,
                                  const std::vector<ItemValues>& items,
                                  const IssueDetails* details, const CompanyDetails* seller) {
  Connection& c = connection();
  Transaction transaction(c, server::BEGIN_WRITE);
  if (const std::optional<InvoiceRow> stored = locked_header(c, id)) {
    check_correction(stored->kind, stored->number, referring(c, id, false));
    if (fields.kind != stored->kind) {
      throw RefusedChange("Видот на документот " + stored->number + " не се менува со поправка.");
    }
    check_document(fields, items, id, reference_state(c, fields.refers_to));
  }
  std::vector<Param> params = invoice_params(fields, items);
  params.emplace_back(id);
  const Result r = c.run_prepared(UPDATE_INVOICE, params);
  if (r.rows() == 0) throw IntegrityError("no invoice has the id " + std::to_string(id));
  if (details != nullptr) save_issue(c, id, *details, seller);
  transaction.commit();
}

std::int64_t ServerStore::save_invoice(const InvoiceFields& fields,
                                       const std::vector<ItemValues>& items,
                                       const IssueDetails& details, const CompanyDetails& seller) {
  return insert_invoice(fields, items, &details, &seller);
}

void ServerStore::update_invoice(std::int64_t id, const InvoiceFields& fields,
                                 const std::vector<ItemValues>& items, const IssueDetails& details,
                                 const CompanyDetails* seller) {
  replace_invoice(id, fields, items, &details, seller);
}

IssueRecord ServerStore::issue_record(std::int64_t id) {
  Connection& c = connection();
  Transaction transaction(c, BEGIN_READ);
  IssueRecord record;
  const Result issue = c.run(SELECT_ISSUE, {id});
  if (issue.rows() > 0) {
    record.details.supply_date = issue.text(0, 0);
    record.details.exemption_code = issue.text(0, 1);
  }
  const Result r = c.run(SELECT_SELLER, {id});
  if (r.rows() > 0) {
    CompanyDetails& seller = record.seller.emplace();
    int column = 0;
    for (std::string* text : {&seller.name, &seller.address, &seller.tax_no, &seller.contact,
                              &seller.place, &seller.person}) {
      *text = r.text(0, column++);
    }
    for (BankAccount& account : seller.accounts) {
      account.account = r.text(0, column++);
      account.bank = r.text(0, column++);
    }
    seller.vat_payer = r.integer(0, column++) != 0;
    seller.logo = r.text(0, column++);
  }
  transaction.commit();
  return record;
}

std::string ServerStore::save_logo(std::string_view image) {
  if (image.size() > MAX_LOGO_BYTES) throw InvalidInput(LOGO_TOO_LARGE_MESSAGE);
  const std::string fingerprint = sha256_hex(image);
  connection().run(SAVE_LOGO, {fingerprint, hex(image)});
  return fingerprint;
}

std::optional<std::string> ServerStore::logo(std::string_view fingerprint) {
  const Result r = connection().run(SELECT_LOGO, {fingerprint});
  if (r.rows() == 0) return std::nullopt;
  return unhex(r.view(0, 0));
}

void ServerStore::delete_invoice(std::int64_t id) {
  Connection& c = connection();
  Transaction transaction(c, server::BEGIN_WRITE);
  if (const std::optional<InvoiceRow> stored = locked_header(c, id)) {
    check_deletion(stored->number, referring(c, id, false));
  }
  c.run(DELETE_INVOICE, {id});
  transaction.commit();
}

std::vector<InvoiceRow> ServerStore::referring_documents(std::int64_t id) {
  const Result r = connection().run(SELECT_REFERRING_HEADERS, {id});
  std::vector<InvoiceRow> rows(static_cast<std::size_t>(r.rows()));
  for (int i = 0; i < r.rows(); ++i) read_invoice(r, i, rows[static_cast<std::size_t>(i)]);
  return rows;
}

std::vector<InvoiceRow> ServerStore::list_invoices(std::string_view search) {
  const Result r = run_filtered(connection(), INVOICE_COLUMNS, search);
  std::vector<InvoiceRow> rows(static_cast<std::size_t>(r.rows()));
  for (int i = 0; i < r.rows(); ++i) read_invoice(r, i, rows[static_cast<std::size_t>(i)]);
  sort_newest_first(rows);
  return rows;
}

std::vector<InvoiceSummary> ServerStore::list_invoice_summaries(std::string_view search) {
  const Result r = run_filtered(connection(), SUMMARY_COLUMNS, search);
  std::vector<InvoiceSummary> rows(static_cast<std::size_t>(r.rows()));
  for (int i = 0; i < r.rows(); ++i) {
    InvoiceSummary& row = rows[static_cast<std::size_t>(i)];
    row.id = r.integer(i, 0);
    row.number = r.view(i, 1);
    row.issue_date = r.view(i, 2);
    row.customer_name = r.view(i, 3);
    row.subtotal = r.view(i, 4);
    row.vat_total = r.view(i, 5);
    row.grand_total = r.view(i, 6);
    row.kind = kind_from_key(r.view(i, 7));
    row.refers_to = optional_id(r.view(i, 8));
  }
  sort_newest_first(rows);
  return rows;
}

bool ServerStore::has_invoice(std::int64_t id) {
  return connection().run(SELECT_INVOICE_EXISTS, {id}).rows() > 0;
}

std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> ServerStore::invoice(std::int64_t id) {
  Connection& c = connection();
  Transaction transaction(c, BEGIN_READ);
  std::pair<std::optional<InvoiceRow>, std::vector<ItemRow>> result;
  const Result header = c.run(SELECT_INVOICE, {id});
  if (header.rows() > 0) read_invoice(header, 0, result.first.emplace());
  if (result.first && result.first->refers_to) {
    const Result reference = c.run(SELECT_REFERENCE, {*result.first->refers_to});
    if (reference.rows() > 0) {
      result.first->reference_number = reference.view(0, 0);
      result.first->reference_date = reference.view(0, 1);
      result.first->reference_kind = kind_from_key(reference.view(0, 2));
    }
  }
  result.second = read_items(c.run(SELECT_ITEMS_OF_INVOICE, {id}));
  transaction.commit();
  return result;
}

std::string ServerStore::buyer_email(const std::string& name, const std::string& tax_no) {
  const Result r = connection().run(SELECT_BUYER_EMAIL, {buyer_key(name, tax_no)});
  return r.rows() == 0 ? std::string() : r.text(0, 0);
}

void ServerStore::save_buyer_email(const std::string& name, const std::string& tax_no,
                                   const std::string& email) {
  std::string key = buyer_key(name, tax_no);
  // The tax number as the key holds it, without the spaces around it.
  const std::string tax = key.starts_with("ЕДБ ") ? key.substr(std::string_view("ЕДБ ").size())
                                                  : std::string();
  connection().run(SAVE_BUYER_EMAIL, {key, tax, name, email});
}

std::optional<BuyerAddress> ServerStore::buyer_address(const std::string& name,
                                                       const std::string& tax_no) {
  const Result r = connection().run(SELECT_BUYER_ADDRESS, {buyer_key(name, tax_no)});
  if (r.rows() == 0) return std::nullopt;
  BuyerAddress a{r.text(0, 0), r.text(0, 1), r.text(0, 2),
                 r.text(0, 3), r.text(0, 4), r.text(0, 5)};
  if (a.empty()) return std::nullopt;
  return a;
}

void ServerStore::save_buyer_address(const std::string& name, const std::string& tax_no,
                                     const BuyerAddress& address) {
  std::string key = buyer_key(name, tax_no);
  const std::string tax =
      key.starts_with("ЕДБ ") ? key.substr(std::string_view("ЕДБ ").size()) : std::string();
  connection().run(SAVE_BUYER_ADDRESS,
                   {key, tax, name, address.street, address.number, address.postal_code,
                    address.city, address.country_code, address.vat_number});
}

std::vector<KnownBuyer> ServerStore::known_buyers() {
  const Result r = connection().run(SELECT_KNOWN_BUYERS);
  std::vector<KnownBuyer> buyers(static_cast<std::size_t>(r.rows()));
  for (int i = 0; i < r.rows(); ++i) {
    KnownBuyer& buyer = buyers[static_cast<std::size_t>(i)];
    buyer.last_invoice_id = r.integer(i, 0);
    buyer.name = r.view(i, 1);
    buyer.address = r.view(i, 2);
    buyer.tax_no = r.view(i, 3);
  }
  return buyers;
}

std::vector<KnownItem> ServerStore::known_items() {
  const Result r = connection().run(SELECT_KNOWN_ITEMS);
  std::vector<KnownItem> items(static_cast<std::size_t>(r.rows()));
  for (int i = 0; i < r.rows(); ++i) {
    KnownItem& item = items[static_cast<std::size_t>(i)];
    item.last_invoice_id = r.integer(i, 0);
    item.description = r.view(i, 2);
    item.unit = r.view(i, 3);
    item.price = r.view(i, 4);
    item.vat_rate = r.view(i, 5);
  }
  return items;
}

std::int64_t ServerStore::add_payment(std::int64_t invoice_id, const std::string& paid_on,
                                      const std::string& amount, const std::string& note,
                                      const std::string& payment_type) {
  Connection& c = connection();
  Transaction transaction(c, server::BEGIN_WRITE);
  if (const std::optional<InvoiceRow> stored = locked_header(c, invoice_id)) {
    if (is_correction(stored->kind, stored->reason_code) && stored->refers_to) {
      const std::optional<InvoiceRow> replaced = locked_header(c, *stored->refers_to);
      check_correction_payment(*stored, replaced ? replaced->number : std::string());
    }
    check_payment(stored->kind, stored->number, referring(c, invoice_id, false));
  }
  const Result r = c.run(INSERT_PAYMENT, {invoice_id, paid_on, amount, note, payment_type});
  transaction.commit();
  if (r.rows() == 0) {
    throw IntegrityError("FOREIGN KEY constraint failed: no invoice has the id " +
                         std::to_string(invoice_id));
  }
  return r.integer(0, 0);
}

void ServerStore::delete_payment(std::int64_t payment_id) {
  connection().run(DELETE_PAYMENT, {payment_id});
}

namespace {

// The rows of a result over the columns of `payments`.
std::vector<PaymentRow> payment_rows(const Result& r) {
  std::vector<PaymentRow> rows(static_cast<std::size_t>(r.rows()));
  for (int i = 0; i < r.rows(); ++i) {
    PaymentRow& row = rows[static_cast<std::size_t>(i)];
    row.id = r.integer(i, 0);
    row.invoice_id = r.integer(i, 1);
    row.paid_on = r.view(i, 2);
    row.amount = r.view(i, 3);
    row.note = r.view(i, 4);
    row.payment_type = r.view(i, 5);
  }
  return rows;
}

EfakturaRecord read_efaktura_record(const Result& r, int i) {
  return {r.integer(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.text(i, 5), r.text(i, 6)};
}

}  // namespace

void ServerStore::save_efaktura_record(const EfakturaRecord& record) {
  connection().run(INSERT_EFAKTURA_RECORD, {record.invoice_id, record.euid, record.qr_link, record.received_at,
                                            record.status_code, record.status_name, record.status_checked_at});
}

void ServerStore::update_efaktura_status(std::int64_t invoice_id, const std::string& code, const std::string& name,
                                         const std::string& checked_at) {
  connection().run(UPDATE_EFAKTURA_STATUS, {code, name, checked_at, invoice_id});
}

std::optional<EfakturaRecord> ServerStore::efaktura_record(std::int64_t invoice_id) {
  const Result r = connection().run(SELECT_EFAKTURA_RECORD, {invoice_id});
  if (r.rows() == 0) return std::nullopt;
  return read_efaktura_record(r, 0);
}

std::map<std::int64_t, EfakturaRecord> ServerStore::efaktura_records() {
  const Result r = connection().run(SELECT_EFAKTURA_RECORDS);
  std::map<std::int64_t, EfakturaRecord> out;
  for (int i = 0; i < r.rows(); ++i) out.emplace(r.integer(i, 0), read_efaktura_record(r, i));
  return out;
}

std::vector<PaymentRow> ServerStore::payments(std::int64_t invoice_id) {
  return payment_rows(connection().run(SELECT_PAYMENTS_OF_INVOICE, {invoice_id}));
}

std::vector<PaymentRow> ServerStore::list_payments(const std::string& from, const std::string& to) {
  return payment_rows(connection().run(SELECT_PAYMENTS_BETWEEN, {from, to}));
}

InvoiceList ServerStore::list_invoices_with_payments(std::string_view search, bool only_unpaid,
                                                     std::string_view today) {
  const std::string day = today.empty() ? today_storage() : std::string(today);
  InvoiceList list;
  Connection& c = connection();
  Transaction transaction(c, BEGIN_READ);
  const auto keep = [&list](const auto& value, InvoiceListRow& row) {
    row.id = server::to_integer(value(0));
    row.number = list.keep(value(1));
    row.issue_date = list.keep(value(2));
    row.due_date = list.keep(value(3));
    row.customer_name = list.keep(value(4));
    row.subtotal = list.keep(value(5));
    row.vat_total = list.keep(value(6));
    row.grand_total = list.keep(value(7));
    row.saved_by = list.keep(value(8));
    row.kind = kind_from_key(value(9));
    row.refers_to = optional_id(value(10));
  };
  struct Payment {
    std::int64_t invoice_id;
    std::string paid_on, amount;
  };
  std::vector<Payment> payments;
  if (search.empty()) {
    // The whole book: the payments come over a second connection that sees
    // the same snapshot, while the invoices stream over this one.
    const std::string snapshot = c.run(EXPORT_SNAPSHOT).text(0, 0);
    if (snapshot.find_first_not_of("0123456789ABCDEF-") != std::string::npos) {
      throw DatabaseError("the server named its snapshot oddly: " + snapshot);
    }
    Connection& side = side_connection();
    Transaction side_transaction(side, BEGIN_READ);
    side.run(("SET TRANSACTION SNAPSHOT '" + snapshot + "'").c_str());
    std::exception_ptr side_failure;
    std::thread reader([&] {
      try {
        side.copy_out(COPY_ALL_PAYMENTS, [&](const std::vector<std::string_view>& fields) {
          if (fields.size() != 3) throw DatabaseError("the server sent a payment of another shape");
          payments.push_back(
              {server::to_integer(fields[0]), std::string(fields[1]), std::string(fields[2])});
        });
      } catch (...) {
        side_failure = std::current_exception();
      }
    });
    try {
      list.rows.reserve(static_cast<std::size_t>(
          std::max<std::int64_t>(0, c.run(ESTIMATE_INVOICES).integer(0, 0))));
      c.copy_out(COPY_ALL_LIST_ROWS, [&](const std::vector<std::string_view>& fields) {
        if (fields.size() != 11) throw DatabaseError("the server sent a list row of another shape");
        keep([&](int i) { return fields[static_cast<std::size_t>(i)]; }, list.rows.emplace_back());
      });
      sort_newest_first(list.rows);
    } catch (...) {
      reader.join();
      throw;
    }
    reader.join();
    if (side_failure) std::rethrow_exception(side_failure);
    side_transaction.commit();
  } else {
    const Result r = run_filtered(c, LIST_ROW_COLUMNS, search);
    list.rows.resize(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
      keep([&](int column) { return r.view(i, column); }, list.rows[static_cast<std::size_t>(i)]);
    }
    sort_newest_first(list.rows);
    const Result p = c.run(SELECT_PAYMENTS_OF_MATCHING, {search_pattern(search)});
    payments.reserve(static_cast<std::size_t>(p.rows()));
    for (int i = 0; i < p.rows(); ++i) {
      payments.push_back({p.integer(i, 0), p.text(i, 1), p.text(i, 2)});
    }
  }
  {
    // Read in the snapshot of the rows.
    const Result setting = c.run(SELECT_SETTING, {ROUND_PAYABLE_KEY});
    std::map<std::string, std::string> settings;
    if (setting.rows() > 0) settings.emplace(std::string(ROUND_PAYABLE_KEY), setting.text(0, 0));
    list.round_payable = fakturi::company_details(settings).round_payable;
  }
  store::ReferringSums referring(list);
  {
    const Result r = c.run(SELECT_REFERRING_FOR_LIST);
    for (int i = 0; i < r.rows(); ++i) {
      referring.add(r.integer(i, 0), r.integer(i, 1), kind_from_key(r.view(i, 2)), r.view(i, 3),
                    r.view(i, 4), r.view(i, 5));
    }
    referring.finish();
  }
  transaction.commit();
  store::PaidSums sums(list, day);
  for (const Payment& payment : payments) {
    const std::size_t at = referring.payment_row(payment.invoice_id);
    if (at != store::RowsById::NONE) sums.add(at, payment.paid_on, payment.amount);
  }
  sums.finish(only_unpaid, list.round_payable);
  return list;
}

ReceivableList ServerStore::list_receivables(std::string_view today) {
  const std::string day = today.empty() ? today_storage() : std::string(today);
  ReceivableList list;
  std::vector<std::string_view> reason_codes;
  Connection& c = connection();
  Transaction transaction(c, BEGIN_READ);
  list.rows.reserve(
      static_cast<std::size_t>(std::max<std::int64_t>(0, c.run(ESTIMATE_INVOICES).integer(0, 0))));
  reason_codes.reserve(list.rows.capacity());
  c.copy_out(COPY_RECEIVABLE_ROWS, [&](const std::vector<std::string_view>& fields) {
    if (fields.size() != 11) throw DatabaseError("the server sent a document of another shape");
    InvoiceList& texts = list.texts;
    ReceivableRow& row = list.rows.emplace_back();
    row.id = server::to_integer(fields[0]);
    row.number = texts.keep(fields[1]);
    row.issue_date = texts.keep(fields[2]);
    row.due_date = texts.keep(fields[3]);
    row.customer_name = texts.keep(fields[4]);
    row.customer_tax_no = texts.keep(fields[5]);
    row.customer_address = texts.keep(fields[6]);
    row.grand_total = texts.keep(fields[7]);
    row.kind = kind_from_key(fields[8]);
    row.refers_to = optional_id(fields[9]);
    reason_codes.push_back(row.refers_to ? texts.keep(fields[10]) : std::string_view());
  });
  {
    const Result setting = c.run(SELECT_SETTING, {ROUND_PAYABLE_KEY});
    std::map<std::string, std::string> settings;
    if (setting.rows() > 0) settings.emplace(std::string(ROUND_PAYABLE_KEY), setting.text(0, 0));
    list.round_payable = fakturi::company_details(settings).round_payable;
  }
  store::ReceivableSums sums(list, day, reason_codes);
  c.copy_out(COPY_ALL_PAYMENTS, [&](const std::vector<std::string_view>& fields) {
    if (fields.size() != 3) throw DatabaseError("the server sent a payment of another shape");
    sums.add(server::to_integer(fields[0]), fields[1], fields[2]);
  });
  transaction.commit();
  sums.finish();
  return list;
}

std::vector<LedgerRow> ServerStore::sales_ledger(const std::string& from, const std::string& to) {
  Connection& c = connection();
  Transaction transaction(c, BEGIN_READ);
  std::vector<LedgerRow> rows;
  {
    const Result r = c.run(SELECT_LEDGER_INVOICES, {from, to});
    rows.resize(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
      LedgerRow& row = rows[static_cast<std::size_t>(i)];
      row.id = r.integer(i, 0);
      row.number = r.view(i, 1);
      row.issue_date = r.view(i, 2);
      row.due_date = r.view(i, 3);
      row.customer_name = r.view(i, 4);
      row.customer_tax_no = r.view(i, 5);
      row.subtotal = stored_number(r.view(i, 6));
      row.vat_total = stored_number(r.view(i, 7));
      row.grand_total = stored_number(r.view(i, 8));
      row.kind = kind_from_key(r.view(i, 9));
      row.reference = r.view(i, 10);
      // A correction counts as what it changes of the invoice it replaces.
      if (is_correction(row.kind, r.view(i, 11)) && !r.null(i, 12)) {
        row.correction = true;
        row.subtotal -= stored_number(r.view(i, 12));
        row.vat_total -= stored_number(r.view(i, 13));
        row.grand_total -= stored_number(r.view(i, 14));
      }
    }
  }
  // Both in ledger order: each invoice's items follow those of the invoices before it.
  const Result items = c.run(SELECT_ITEMS_OF_PERIOD, {from, to});
  const Result replaced = c.run(SELECT_REPLACED_ITEMS_OF_PERIOD, {from, to});
  transaction.commit();
  std::size_t at = 0;
  store::VatSums sums;
  const auto close = [&] {
    if (at < rows.size()) rows[at].by_rate = std::move(sums).rows();
    sums = store::VatSums();
  };
  for (int i = 0; i < items.rows(); ++i) {
    const std::int64_t invoice = items.integer(i, 0);
    if (rows.at(at).id != invoice) {
      close();
      while (rows.at(at).id != invoice) ++at;
    }
    sums.add(items.view(i, 1), items.view(i, 2), items.view(i, 3));
  }
  close();
  store::CorrectionDifferences corrections(rows);
  for (int i = 0; i < replaced.rows(); ++i) {
    corrections.subtract(replaced.integer(i, 0), replaced.view(i, 1), replaced.view(i, 2),
                         replaced.view(i, 3));
  }
  corrections.finish();
  return rows;
}

std::vector<VatBreakdownRow> ServerStore::vat_summary(const std::string& from,
                                                      const std::string& to) {
  Connection& c = connection();
  Transaction transaction(c, BEGIN_READ);
  const Result items = c.run(SELECT_ITEMS_OF_PERIOD, {from, to});
  const Result replaced = c.run(SELECT_REPLACED_ITEMS_OF_PERIOD, {from, to});
  transaction.commit();
  store::VatSums sums;
  for (int i = 0; i < items.rows(); ++i)
    sums.add(items.view(i, 1), items.view(i, 2), items.view(i, 3));
  for (int i = 0; i < replaced.rows(); ++i)
    sums.subtract(replaced.view(i, 1), replaced.view(i, 2), replaced.view(i, 3));
  return std::move(sums).rows();
}

// ---------------------------------------------------------------------------

std::unique_ptr<Store> open_server_store(const std::string& uri, const std::string& password) {
  return std::make_unique<ServerStore>(uri, password);
}

std::string check_server(const std::string& uri, const std::string& password) {
  Connection connection(uri, password);
  const std::optional<std::int64_t> invoices = server::check_schema(connection);
  if (!invoices) {
    return "Врската е во ред. Базата " + connection.where() +
           " е празна: програмата ќе ги создаде своите табели при поврзувањето.";
  }
  return "Врската е во ред. Базата " + connection.where() + " е книга на оваа програма со " +
         std::to_string(*invoices) + (*invoices == 1 ? " фактура." : " фактури.");
}

void upgrade_server_schema(const std::string& uri, const std::string& owner,
                           const std::string& owner_password) {
  Connection connection(uri, owner_password, owner);
  server::upgrade_schema(connection);
}

}  // namespace fakturi
