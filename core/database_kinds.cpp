// The file store's reads behind the rules of the kinds of document: a
// document's header, what refers to it, and the checks of a correction and a
// payment, each run inside the caller's write transaction.
#include "core/database.h"
#include "core/document_rules.h"
#include "core/store_internal.h"

namespace fakturi {
namespace {

using store::Connection;
using store::Query;

constexpr const char* SELECT_HEADER = R"sql(
SELECT id, number, issue_date, customer_name, grand_total, kind, refers_to, reason_code, reason
FROM invoices WHERE id = ?
)sql";

constexpr const char* SELECT_REFERRING = R"sql(
SELECT id, kind, number FROM invoices WHERE refers_to = ? ORDER BY id
)sql";

constexpr const char* SELECT_ITEMS = R"sql(
SELECT id, invoice_id, position, description, unit, quantity, price, vat_rate, base,
       vat_amount, total
FROM invoice_items WHERE invoice_id = ? ORDER BY position
)sql";

std::vector<ItemRow> items_of(Connection& connection, std::int64_t id) {
  Query query(connection, SELECT_ITEMS);
  query.bind(1, id);
  std::vector<ItemRow> items;
  while (query.step()) {
    ItemRow& row = items.emplace_back();
    row.id = query.integer(0);
    row.invoice_id = query.integer(1);
    row.position = query.integer(2);
    query.text(3, row.description);
    query.text(4, row.unit);
    query.text(5, row.quantity);
    query.text(6, row.price);
    query.text(7, row.vat_rate);
    query.text(8, row.base);
    query.text(9, row.vat_amount);
    query.text(10, row.total);
  }
  return items;
}

}  // namespace

std::optional<InvoiceRow> store::invoice_header(Connection& connection, std::int64_t id) {
  Query query(connection, SELECT_HEADER);
  query.bind(1, id);
  if (!query.step()) return std::nullopt;
  InvoiceRow row;
  row.id = query.integer(0);
  query.text(1, row.number);
  query.text(2, row.issue_date);
  query.text(3, row.customer_name);
  query.text(4, row.grand_total);
  row.kind = kind_from_key(query.view(5));
  row.refers_to = query.optional_integer(6);
  query.text(7, row.reason_code);
  query.text(8, row.reason);
  return row;
}

std::vector<ReferringDocument> store::referring_documents(Connection& connection, std::int64_t id,
                                                          bool with_items) {
  std::vector<ReferringDocument> documents;
  {
    Query query(connection, SELECT_REFERRING);
    query.bind(1, id);
    while (query.step()) {
      ReferringDocument& document = documents.emplace_back();
      document.id = query.integer(0);
      document.kind = kind_from_key(query.view(1));
      query.text(2, document.number);
    }
  }
  if (with_items) {
    for (ReferringDocument& document : documents) document.items = items_of(connection, document.id);
  }
  return documents;
}

ReferenceState store::reference_state(Connection& connection,
                                      std::optional<std::int64_t> refers_to) {
  ReferenceState state;
  if (!refers_to) return state;
  state.target = invoice_header(connection, *refers_to);
  if (!state.target) return state;
  state.target_items = items_of(connection, *refers_to);
  state.referring = referring_documents(connection, *refers_to, true);
  drop_voided_notes(state.referring, [&](std::int64_t note) {
    return cancellation(referring_documents(connection, note, false)) != nullptr;
  });
  return state;
}

void store::check_update(Connection& connection, std::int64_t id, const InvoiceFields& fields,
                         const std::vector<ItemValues>& items) {
  const std::optional<InvoiceRow> stored = invoice_header(connection, id);
  if (!stored) return;
  check_correction(stored->kind, stored->number, referring_documents(connection, id, false));
  if (fields.kind != stored->kind) {
    throw RefusedChange("Видот на документот " + stored->number + " не се менува со поправка.");
  }
  check_document(fields, items, id, reference_state(connection, fields.refers_to));
}

void store::check_payment(Connection& connection, std::int64_t id) {
  if (const std::optional<InvoiceRow> row = invoice_header(connection, id)) {
    if (is_correction(row->kind, row->reason_code) && row->refers_to) {
      const std::optional<InvoiceRow> replaced = invoice_header(connection, *row->refers_to);
      fakturi::check_correction_payment(*row, replaced ? replaced->number : std::string());
    }
    fakturi::check_payment(row->kind, row->number, referring_documents(connection, id, false));
  }
}

std::vector<InvoiceRow> Database::referring_documents(std::int64_t id) {
  return store::guarded(path(), [&] {
    Connection connection(path());
    store::Transaction transaction(connection, store::BEGIN_READ);
    std::vector<InvoiceRow> rows;
    for (const ReferringDocument& document : store::referring_documents(connection, id, false)) {
      if (std::optional<InvoiceRow> row = store::invoice_header(connection, document.id)) {
        rows.push_back(std::move(*row));
      }
    }
    transaction.commit();
    return rows;
  });
}

}  // namespace fakturi
