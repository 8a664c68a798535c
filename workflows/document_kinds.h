// Issuing the documents that change an issued invoice: a credit or debit
// note started from the invoice, a cancellation (storno), and an invoice
// issued from a pro-forma; and how the list tells what refers to a document.
// The window asks and shows; the rules and the store's refusals live here.
#pragma once

#include "core/document_rules.h"
#include "core/items.h"
#include "core/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi {

// A note about to be written for an invoice: its header taken from the
// invoice (buyer not editable, number suggested in the kind's series,
// today's date), the invoice's items to choose from (those of its
// correction, once corrected) and what is left.
struct NoteStart {
  enum Kind { ready, gone, refused } kind = gone;
  std::string refusal;  // with refused: why no note can be issued
  InvoiceFields header;
  // The invoice, its items (state.target_items, to choose from) and its
  // notes with their items, as read when the note was started.
  ReferenceState state;
  std::vector<LeftAtRate> left;  // by rate, what a credit note may still take away
};

// Starts a note of `kind` (credit or debit) to invoice `id`, issued on
// `today` (a storage date). Throws DatabaseError.
NoteStart start_note(Store& store, std::int64_t id, DocumentKind kind, const std::string& today);

// One line of a credit note: an item of the invoice with the quantity
// returned, or the same item with its price reduced by an amount per unit,
// or a free amount without VAT at one rate (a discount on the whole invoice).
// Of a debit note: an amount added at a rate, or an item of the invoice
// whose quantity is added.
struct NoteLine {
  enum Kind { returned_quantity, price_reduction, amount_at_rate } kind = amount_at_rate;
  std::size_t item = 0;     // index into NoteStart::state.target_items
  std::string value;        // the quantity, the reduction per unit or the amount, as typed
  std::string rate;         // with amount_at_rate, as typed
  std::string description;  // with amount_at_rate; a default is used when blank
};

struct NoteDraft {
  std::string problem;  // empty when the note can be stored
  InvoiceFields fields;
  std::vector<ItemValues> items;
};

// The number suggested for a new document of `kind` whose issue date is
// typed as `issue_date` (a display or storage date): the next in the kind's
// series of that date's year, or of this year when the date does not read.
// Throws DatabaseError.
std::string suggested_number(Store& store, DocumentKind kind, std::string_view issue_date);

// Whether an amount without VAT and a rate, as typed for a line of
// NoteLine::amount_at_rate, read as an amount above zero at a rate. Never throws.
bool valid_note_amount(std::string_view value, std::string_view rate);

// Builds the note from the lines, with the reason `reason_code` (of
// note_reasons()) and free text: a credit note's items stored negative.
// Refuses, with a Macedonian sentence, a missing reason, no lines, a value
// that does not read or is not above zero, a quantity beyond the item's, and
// a credit note beyond what is left at a rate.
NoteDraft build_note(const NoteStart& start, const std::string& reason_code,
                     const std::string& reason, const std::vector<NoteLine>& lines);

struct IssueOutcome {
  enum Kind { issued, number_taken, refused } kind = issued;
  std::int64_t id = 0;
  std::string free_number;  // with number_taken: the next free one of the series
  std::string refusal;      // with refused: the store's reason
};

// Stores a note, a cancellation or an invoice from a pro-forma. Throws DatabaseError.
IssueOutcome issue_document(Store& store, const InvoiceFields& fields,
                            const std::vector<ItemValues>& items);

// Cancels invoice `id` on `today` with the reason `reason_code` (of
// storno_reasons()) and a comment, which S-5 requires: a storno in the
// invoice series with every quantity negated, of the correction's items
// when the invoice was corrected, so that the book and the debt come to
// nothing. A number another copy took
// meanwhile is replaced by the next free one. Throws DatabaseError.
IssueOutcome cancel_invoice(Store& store, std::int64_t id, const std::string& reason_code,
                            const std::string& comment, const std::string& today);

// An invoice from pro-forma `id`: the same buyer and items, `today` as its
// date, the next invoice number, and the link to the pro-forma; for the
// form to show and save. None when the pro-forma is gone. Throws DatabaseError.
struct ProformaInvoice {
  InvoiceFields fields;
  std::vector<Item> items;
};
std::optional<ProformaInvoice> invoice_from_proforma(Store& store, std::int64_t id,
                                                     const std::string& today);

// The correction of an invoice the tax authority holds, about to be shown in
// the form: a new invoice with the buyer, items and note of the original,
// the next invoice number and `today` as its date, referring to the original
// with the reason chosen; saved as it is checked in the form.
struct CorrectionCopy {
  enum Kind { ready, gone, refused } kind = gone;
  std::string refusal;  // with refused: why, in Macedonian
  InvoiceFields fields;
  std::vector<Item> items;
};

// Starts the correction of invoice `id` with the reason `reason_code` (of
// note_reasons()) and `reason`, which "Друго" (C08) requires. Refused for an
// invoice not sent to e-Faktura (it is corrected in place), for a document
// other than an invoice, and where the rules refuse a correction (a
// cancelled invoice, one corrected already, one with notes, a correction).
// Throws DatabaseError, InvalidInput for a stored item that does not read.
CorrectionCopy start_correction_copy(Store& store, std::int64_t id, const std::string& reason_code,
                                     const std::string& reason, const std::string& today);

// What the list shows of the documents that refer to one:
// "Сторнирана: 008/2026", "КО-001/2026, КЗ-001/2026", "Фактурирана: 012/2026";
// empty when none does.
std::string referring_status(const std::vector<InvoiceRow>& referring);

// Why invoice `id` cannot be corrected in place, naming its notes; empty
// when it can. Throws DatabaseError.
std::string correction_refusal(Store& store, std::int64_t id);

// What the list does with document `id` that the user asked to correct.
struct CorrectionStart {
  enum Kind {
    allowed,        // it is corrected in place, in the form
    notes_offered,  // an issued invoice that notes refer to: `refusal`, then a note
    refused,        // `refusal`; no further document changes it
  } kind = allowed;
  std::string refusal;
};

// Whether document `id` can be corrected in place, or else by one more note.
// A document that is gone is `allowed`: the form then finds it gone.
// Throws DatabaseError.
CorrectionStart start_correction(Store& store, std::int64_t id);

// Whether document `id` can be cancelled: an invoice or a credit or debit
// note is (a note then issued again as a new one).
struct CancellationStart {
  enum Kind { ready, gone, not_an_invoice } kind = ready;  // not_an_invoice: nor a note
  InvoiceRow stored;  // with ready and not_an_invoice
};

// Throws DatabaseError.
CancellationStart start_cancellation(Store& store, std::int64_t id);

// Whether an invoice can be issued from document `id`: only from a pro-forma
// that none has been issued from yet.
struct ProformaStart {
  enum Kind { ready, gone, not_a_proforma, already_invoiced } kind = ready;
  InvoiceRow stored;   // unless gone
  std::string status;  // with already_invoiced: referring_status of what refers to it
};

// Throws DatabaseError.
ProformaStart start_from_proforma(Store& store, std::int64_t id);

// Whether document `id` can take a payment, with the row the payment
// dialog shows.
struct PaymentStart {
  enum Kind { ready, gone, refused } kind = ready;
  InvoiceRow stored;    // unless gone
  std::string refusal;  // with refused: payment_refusal
};

// Throws DatabaseError.
PaymentStart start_payment(Store& store, std::int64_t id);

// Why invoice `id` can take no payment (a pro-forma, a cancellation, a
// cancelled invoice, or a note, whose amount counts with its invoice); empty
// when it can or is gone. Throws DatabaseError.
std::string payment_refusal(Store& store, std::int64_t id);

}  // namespace fakturi
