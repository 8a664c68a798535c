// What a document that refers to an issued invoice may be: the limits of a
// credit note, the conditions of a cancellation, of a correction, a deletion
// and a payment. Pure functions over what the store read in its write
// transaction, so that every engine refuses the same changes in the same words.
#pragma once

#include "core/amounts.h"
#include "core/document_kinds.h"
#include "core/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fakturi {

// A document that refers to another one, with its items as stored.
struct ReferringDocument {
  std::int64_t id = 0;
  DocumentKind kind = DocumentKind::invoice;
  std::string number;
  std::vector<ItemRow> items;
};

// The documents whose reference is the given one, as a store reads them.
struct ReferenceState {
  std::optional<InvoiceRow> target;
  std::vector<ItemRow> target_items;
  std::vector<ReferringDocument> referring;
};

// What is left of an invoice at one VAT rate after its notes: the sums of
// the bases and of the totals of the invoice's items and of its notes'.
struct LeftAtRate {
  Decimal rate;
  Decimal base;
  Decimal total;
};

// The amounts left at each rate of the invoice and its notes (by the rate's
// value, lowest first), the document `except` left out: what a credit note
// may still take away, and what a cancellation takes away whole. A corrected
// invoice stands at its correction's items. Throws InvalidInput for a stored
// text that is no number.
std::vector<LeftAtRate> left_by_rate(const ReferenceState& state,
                                     std::optional<std::int64_t> except = std::nullopt);

// The item of a credit note or a cancellation that takes `item` back: the
// quantity, base, VAT amount and total negated, the price kept, so that the
// sums of an invoice and its notes net by plain addition.
// Throws InvalidInput for a text that is no number.
ItemValues negated(const ItemValues& item);
// The decimal text of -value for a decimal text; a zero stays without a sign.
// Throws InvalidInput for a text that is no number.
std::string negated_number(const std::string& text);

// The correction among the documents that refer to an invoice, if any: the
// items the invoice now stands at. (An invoice refers to an invoice only as
// its correction.)
const ReferringDocument* replacement(const std::vector<ReferringDocument>& referring);

// `referring` without the credit and debit notes that `cancelled(id)` says a
// storno voided: such a note and its storno together change nothing.
template <class Cancelled>
void drop_voided_notes(std::vector<ReferringDocument>& referring, Cancelled&& cancelled) {
  std::erase_if(referring, [&](const ReferringDocument& document) {
    return (document.kind == DocumentKind::credit_note ||
            document.kind == DocumentKind::debit_note) &&
           cancelled(document.id);
  });
}

// Whether a credit note, debit note or cancellation refers to the invoice.
bool has_notes(const std::vector<ReferringDocument>& referring);
// The cancellation among the documents, if any.
const ReferringDocument* cancellation(const std::vector<ReferringDocument>& referring);
// "Книжно одобрение КО-001/2026, Сторно 014/2026": the documents as a box names them.
std::string name_documents(const std::vector<ReferringDocument>& documents);

// A document that refers to another, as a list names it.
struct ReferringName {
  DocumentKind kind = DocumentKind::invoice;
  std::string_view number;
  bool correction = false;  // an invoice that replaces the one it refers to
};
// What a list shows of the documents that refer to one, given in id order:
// "Сторнирана: 006/2026", "КО-001/2026, КЗ-001/2026", "Фактурирана: 012/2026",
// "Корегирана: 014/2026", joined by "; " where there are several kinds;
// empty for none.
std::string referring_status(const std::vector<ReferringName>& documents);

// Throws RefusedChange when a document of `fields.kind` with `items` may not
// refer to `state.target` (none when fields.refers_to is empty): a note or a
// cancellation only to an issued invoice that is not cancelled, a
// cancellation also to a note that is not; a credit note
// only lowering, and never below nothing at any rate; a cancellation only
// while no note refers to the invoice, negating it whole; an invoice only
// from a pro-forma not yet invoiced. `own_id` is the document's id when it
// is being corrected, so that its own earlier version does not count.
void check_document(const InvoiceFields& fields, const std::vector<ItemValues>& items,
                    std::optional<std::int64_t> own_id, const ReferenceState& state);

// Throws RefusedChange when the document of `kind` numbered `number` may not
// be corrected in place: a cancellation never, any other while a note or a
// cancellation refers to it.
void check_correction(DocumentKind kind, const std::string& number,
                      const std::vector<ReferringDocument>& referring);

// Throws RefusedChange, naming them, when notes or a cancellation refer to
// the document numbered `number`.
void check_deletion(const std::string& number, const std::vector<ReferringDocument>& referring);

// Throws RefusedChange when the document may take no payment: a pro-forma,
// a cancellation, or an invoice that is cancelled.
void check_payment(DocumentKind kind, const std::string& number,
                   const std::vector<ReferringDocument>& referring);

// Throws RefusedChange when `invoice` is a correction: it is settled with
// the invoice it replaces, numbered `replaced_number`, which takes its payments.
void check_correction_payment(const InvoiceRow& invoice, const std::string& replaced_number);

}  // namespace fakturi
