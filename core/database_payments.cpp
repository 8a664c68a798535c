// The payments received for invoices: their table, added to files made before
// it existed, and the listing of invoices with what has been paid on them.
#include "core/amounts.h"
#include "core/company.h"
#include "core/database.h"
#include "core/dates.h"
#include "core/paid_sums.h"
#include "core/payment_status.h"
#include "core/store_internal.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <memory_resource>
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
using store::PaidSums;
using store::Query;
using store::RowsById;
using store::Transaction;

// ---------------------------------------------------------------------------
// SQL

constexpr const char* SELECT_SETTING = R"sql(SELECT value FROM settings WHERE key = ?)sql";

constexpr const char* INSERT_PAYMENT = R"sql(
INSERT INTO payments (invoice_id, paid_on, amount, note, payment_type) VALUES (?, ?, ?, ?, ?)
)sql";

constexpr const char* DELETE_PAYMENT = R"sql(DELETE FROM payments WHERE id = ?)sql";

constexpr const char* SELECT_PAYMENTS_OF_INVOICE = R"sql(
SELECT id, invoice_id, paid_on, amount, note, payment_type
FROM payments
WHERE invoice_id = ?
ORDER BY paid_on, id
)sql";

constexpr const char* SELECT_PAYMENTS_BETWEEN = R"sql(
SELECT id, invoice_id, paid_on, amount, note, payment_type
FROM payments
WHERE paid_on BETWEEN ?1 AND ?2
ORDER BY paid_on, id
)sql";

constexpr const char* COUNT_INVOICES = R"sql(SELECT count(*) FROM invoices)sql";

// The filter of list_invoice_summaries, with the due date besides; sorted
// in our code as that listing is.
constexpr const char* SELECT_MATCHING_LIST_ROWS = R"sql(
SELECT id, number, issue_date, due_date, customer_name, subtotal, vat_total, grand_total,
       kind, refers_to
FROM invoices
WHERE number LIKE '%' || ?1 || '%' OR customer_name LIKE '%' || ?1 || '%'
)sql";

// What the filter above keeps for an empty search, "%%" matching every text,
// without matching a pattern against two texts of every row.
constexpr const char* SELECT_ALL_LIST_ROWS = R"sql(
SELECT id, number, issue_date, due_date, customer_name, subtotal, vat_total, grand_total,
       kind, refers_to
FROM invoices
WHERE number IS NOT NULL OR customer_name IS NOT NULL
)sql";

// What the buyers' balances read of every document, in id order; the
// filter is that of SELECT_ALL_LIST_ROWS, so that the same documents count.
constexpr const char* SELECT_RECEIVABLE_ROWS = R"sql(
SELECT id, number, issue_date, due_date, customer_name, customer_tax_no, customer_address,
       grand_total, kind, refers_to, reason_code
FROM invoices
WHERE number IS NOT NULL OR customer_name IS NOT NULL
ORDER BY id
)sql";

// Every payment; summed per invoice in our code, exactly (SQLite's SUM
// would add the texts as floating-point numbers).
constexpr const char* SELECT_ALL_PAYMENTS = R"sql(
SELECT invoice_id, paid_on, amount FROM payments
)sql";

// The payments of one invoice, found through the index; for a few invoices
// this is quicker than reading every payment.
constexpr const char* SELECT_PAYMENTS_FOR_LIST = R"sql(
SELECT invoice_id, paid_on, amount FROM payments WHERE invoice_id = ?
)sql";

// An upper bound of the number of payments, read from the end of the table
// without counting its rows.
constexpr const char* LAST_PAYMENT_ID = R"sql(SELECT coalesce(max(id), 0) FROM payments)sql";

// ---------------------------------------------------------------------------

// Reads list rows from a query over SELECT_MATCHING_LIST_ROWS, their texts
// into the list's storage.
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
        grand_total_(query.column("grand_total")),
        kind_(query.column("kind")),
        refers_to_(query.column("refers_to")) {}

  void read(const Query& query, InvoiceList& list, InvoiceListRow& row) const {
    row.id = query.integer(id_);
    row.number = list.keep(query.view(number_));
    row.issue_date = list.keep(query.view(issue_date_));
    row.due_date = list.keep(query.view(due_date_));
    row.customer_name = list.keep(query.view(customer_name_));
    row.subtotal = list.keep(query.view(subtotal_));
    row.vat_total = list.keep(query.view(vat_total_));
    row.grand_total = list.keep(query.view(grand_total_));
    row.kind = kind_from_key(query.view(kind_));
    row.refers_to = query.optional_integer(refers_to_);
  }

 private:
  int id_, number_, issue_date_, due_date_, customer_name_, subtotal_, vat_total_, grand_total_,
      kind_, refers_to_;
};

// Whether the company rounds the amount to pay to the denar, as its
// settings say in this transaction's snapshot.
bool rounds_payable(Connection& connection) {
  Query query(connection, SELECT_SETTING);
  query.bind(1, ROUND_PAYABLE_KEY);
  std::map<std::string, std::string> settings;
  if (query.step()) settings.emplace(std::string(ROUND_PAYABLE_KEY), query.text(0));
  return company_details(settings).round_payable;
}

// The documents that refer to another, for the list: notes and cancellations
// to their invoice, an invoice to its pro-forma or, as its correction, to the
// invoice it replaces; through the partial index.
constexpr const char* SELECT_REFERRING_FOR_LIST = R"sql(
SELECT id, refers_to, kind, number, grand_total, reason_code FROM invoices
WHERE refers_to IS NOT NULL ORDER BY id
)sql";

// Adds to the rows what refers to them.
void add_referring(Connection& connection, store::ReferringSums& referring) {
  Query query(connection, SELECT_REFERRING_FOR_LIST);
  while (query.step()) {
    referring.add(query.integer(0), query.integer(1), kind_from_key(query.view(2)), query.view(3),
                  query.view(4), query.view(5));
  }
  referring.finish();
}

// Adds the payments of the rows' invoices to them, those recorded on their
// notes included, reading each document's own through the index when the
// rows are few, and every payment otherwise; with `only_unpaid`, keeps only
// the rows not paid in full.
void add_payments(Connection& connection, InvoiceList& list, const store::ReferringSums& referring,
                  bool only_unpaid, std::string_view today, bool round_payable) {
  const std::vector<InvoiceListRow>& rows = list.rows;
  PaidSums sums(list, today);
  std::int64_t last_id = 0;
  {
    Query query(connection, LAST_PAYMENT_ID);
    if (query.step()) last_id = query.integer(0);
  }
  // One lookup through the index costs about as much as reading eight
  // payments in a row.
  const std::uint64_t lookups = rows.size() + referring.notes().size();
  if (static_cast<std::uint64_t>(last_id) > 8 * lookups) {
    Query query(connection, SELECT_PAYMENTS_FOR_LIST);
    const int paid_on = query.column("paid_on");
    const int amount = query.column("amount");
    const auto add_own = [&](std::int64_t id) {
      const std::size_t at = referring.payment_row(id);
      query.bind(1, id);
      while (query.step()) sums.add(at, query.view(paid_on), query.view(amount));
      query.reset();
    };
    for (const InvoiceListRow& row : rows) add_own(row.id);
    // The notes that are not listed themselves.
    const RowsById rows_by_id(rows);
    for (const auto& [note, at] : referring.notes()) {
      if (rows_by_id.find(note) == RowsById::NONE) add_own(note);
    }
  } else {
    Query query(connection, SELECT_ALL_PAYMENTS);
    const int invoice_id = query.column("invoice_id");
    const int paid_on = query.column("paid_on");
    const int amount = query.column("amount");
    while (query.step()) {
      const std::size_t at = referring.payment_row(query.integer(invoice_id));
      if (at != RowsById::NONE) sums.add(at, query.view(paid_on), query.view(amount));
    }
  }
  sums.finish(only_unpaid, round_payable);
}

// The rows of a query over the columns of `payments`.
std::vector<PaymentRow> read_payment_rows(Query& query) {
  const int id = query.column("id");
  const int invoice = query.column("invoice_id");
  const int paid_on = query.column("paid_on");
  const int amount = query.column("amount");
  const int note = query.column("note");
  const int payment_type = query.column("payment_type");
  std::vector<PaymentRow> rows;
  while (query.step()) {
    PaymentRow& row = rows.emplace_back();
    row.id = query.integer(id);
    row.invoice_id = query.integer(invoice);
    query.text(paid_on, row.paid_on);
    query.text(amount, row.amount);
    query.text(note, row.note);
    query.text(payment_type, row.payment_type);
  }
  return rows;
}

}  // namespace

std::int64_t Database::add_payment(std::int64_t invoice_id, const std::string& paid_on,
                                   const std::string& amount, const std::string& note,
                                   const std::string& payment_type) {
  return guarded(path(), [&] {
    Connection connection(path());
    Transaction transaction(connection, BEGIN_WRITE);
    store::check_payment(connection, invoice_id);
    SQLite::Statement insert(connection.db(), INSERT_PAYMENT);
    insert.bind(1, invoice_id);
    insert.bind(2, paid_on);
    insert.bind(3, amount);
    insert.bind(4, note);
    insert.bind(5, payment_type);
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
    return read_payment_rows(query);
  });
}

std::vector<PaymentRow> Database::list_payments(const std::string& from, const std::string& to) {
  return guarded(path(), [&] {
    Connection connection(path());
    Transaction transaction(connection, BEGIN_READ);
    Query query(connection, SELECT_PAYMENTS_BETWEEN);
    query.bind(1, from);
    query.bind(2, to);
    std::vector<PaymentRow> rows = read_payment_rows(query);
    transaction.commit();
    return rows;
  });
}

InvoiceList::InvoiceList() = default;
InvoiceList::~InvoiceList() = default;
InvoiceList::InvoiceList(InvoiceList&&) noexcept = default;
InvoiceList& InvoiceList::operator=(InvoiceList&&) noexcept = default;

std::string_view InvoiceList::keep(std::string_view text) {
  if (text.empty()) return {};
  // Blocks of at least 64 KiB, each next one larger, never moved or freed
  // before the list.
  if (!texts_) texts_ = std::make_unique<std::pmr::monotonic_buffer_resource>(64 * 1024);
  auto* copy = static_cast<char*>(texts_->allocate(text.size(), 1));
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

InvoiceList Database::list_invoices_with_payments(std::string_view search, bool only_unpaid,
                                                  std::string_view today) {
  const std::string day = today.empty() ? today_storage() : std::string(today);
  InvoiceList list;
  guarded(path(), [&] {
    Connection connection(path());
    Transaction transaction(connection, BEGIN_READ);
    {
      Query count(connection, COUNT_INVOICES);
      if (count.step()) list.rows.reserve(static_cast<std::size_t>(count.integer(0)));
    }
    {
      Query query(connection, search.empty() ? SELECT_ALL_LIST_ROWS : SELECT_MATCHING_LIST_ROWS);
      if (!search.empty()) query.bind(1, search);
      const ListRowReader reader(query);
      while (query.step()) reader.read(query, list, list.rows.emplace_back());
    }
    // Sorted before the sums are added: rows without a Decimal move cheaply.
    store::sort_newest_first(list.rows);
    list.round_payable = rounds_payable(connection);
    store::ReferringSums referring(list);
    add_referring(connection, referring);
    add_payments(connection, list, referring, only_unpaid, day, list.round_payable);
    transaction.commit();
  });
  return list;
}

ReceivableList Database::list_receivables(std::string_view today) {
  const std::string day = today.empty() ? today_storage() : std::string(today);
  ReceivableList list;
  guarded(path(), [&] {
    Connection connection(path());
    Transaction transaction(connection, BEGIN_READ);
    {
      Query count(connection, COUNT_INVOICES);
      if (count.step()) list.rows.reserve(static_cast<std::size_t>(count.integer(0)));
    }
    std::vector<std::string_view> reason_codes;
    reason_codes.reserve(list.rows.capacity());
    {
      Query query(connection, SELECT_RECEIVABLE_ROWS);
      InvoiceList& texts = list.texts;
      while (query.step()) {
        ReceivableRow& row = list.rows.emplace_back();
        row.id = query.integer(0);
        row.number = texts.keep(query.view(1));
        row.issue_date = texts.keep(query.view(2));
        row.due_date = texts.keep(query.view(3));
        row.customer_name = texts.keep(query.view(4));
        row.customer_tax_no = texts.keep(query.view(5));
        row.customer_address = texts.keep(query.view(6));
        row.grand_total = texts.keep(query.view(7));
        row.kind = kind_from_key(query.view(8));
        row.refers_to = query.optional_integer(9);
        // Only a document that refers to another needs its reason.
        reason_codes.push_back(row.refers_to ? texts.keep(query.view(10)) : std::string_view());
      }
    }
    list.round_payable = rounds_payable(connection);
    store::ReceivableSums sums(list, day, reason_codes);
    {
      Query query(connection, SELECT_ALL_PAYMENTS);
      const int invoice_id = query.column("invoice_id");
      const int paid_on = query.column("paid_on");
      const int amount = query.column("amount");
      while (query.step()) {
        sums.add(query.integer(invoice_id), query.view(paid_on), query.view(amount));
      }
    }
    transaction.commit();
    sums.finish();
  });
  return list;
}

}  // namespace fakturi
