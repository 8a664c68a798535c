/*
 * Prepares, checks and stores documents that refer to another one, and answers what may still be
 * done with a document. The start functions read a document and what refers to it, then return a
 * kind with the data or sentence that belongs to it. build_note turns a NoteStart and the typed
 * lines into a draft without touching the store, and issue_document writes a header with its
 * items; cancel_invoice prepares and writes in one call. Nothing is kept between calls, so what
 * was read can be out of date by the time of the write, which checks again.
 */
#include "workflows/document_kinds.h"

#include "core/amounts.h"
#include "core/dates.h"

#include <algorithm>
#include <utility>

namespace fakturi {
namespace {

const Decimal ZERO;

// Reads the first four characters of a storage date; an empty or non-numeric text gives 0 instead
// of an exception.
int year_of(const std::string& date) {
  try {
    return std::stoi(date.substr(0, 4));
  } catch (const std::exception&) {
    return 0;
  }
}

// Turns a failed lookup into an empty number, so a form can still open without a suggestion.
// cancel_invoice relies on the empty text to stop its retries.
std::string next_free(Store& store, DocumentKind kind, const std::string& date) {
  try {
    return store.next_number(kind, year_of(date));
  } catch (const DatabaseError&) {
    return {};
  }
}

std::vector<ReferringDocument> with_items(Store& store, const std::vector<InvoiceRow>& rows) {
  std::vector<ReferringDocument> documents;
  for (const InvoiceRow& row : rows) {
    ReferringDocument& document = documents.emplace_back();
    document.id = row.id;
    document.kind = row.kind;
    document.number = row.number;
    document.items = store.invoice(row.id).second;
  }
  return documents;
}

// The documents that refer to invoice `id`, with their items, less the notes
// a storno voided, which change nothing any more.
std::vector<ReferringDocument> live_referring(Store& store, std::int64_t id) {
  std::vector<ReferringDocument> documents = with_items(store, store.referring_documents(id));
  // A storno of a note refers to the note, not to the invoice, so each note needs its own lookup
  // of what refers to it.
  drop_voided_notes(documents, [&](std::int64_t note) {
    const std::vector<InvoiceRow> rows = store.referring_documents(note);
    return std::any_of(rows.begin(), rows.end(),
                       [](const InvoiceRow& row) { return row.kind == DocumentKind::storno; });
  });
  return documents;
}

// The sums of `items` into the header.
void add_sums(InvoiceFields& fields, const std::vector<ItemValues>& items) {
  // The texts are added with their signs, so negated items give negative totals without a separate
  // path for credit notes and stornos.
  Decimal subtotal, vat, total;
  for (const ItemValues& item : items) {
    subtotal += parse_decimal(item.base);
    vat += parse_decimal(item.vat_amount);
    total += parse_decimal(item.total);
  }
  fields.subtotal = subtotal.to_string();
  fields.vat_total = vat.to_string();
  fields.grand_total = total.to_string();
}

// Fills in the buyer, the date, the number and the link back to `invoice`. Due date, note, reason
// and sums stay at their defaults, and each caller sets those its document needs.
InvoiceFields header_from(const InvoiceRow& invoice, DocumentKind kind, std::string number,
                          const std::string& today) {
  InvoiceFields fields;
  fields.number = std::move(number);
  fields.issue_date = today;
  fields.customer_name = invoice.customer_name;
  fields.customer_address = invoice.customer_address;
  fields.customer_tax_no = invoice.customer_tax_no;
  fields.kind = kind;
  fields.refers_to = invoice.id;
  return fields;
}

}  // namespace

NoteStart start_note(Store& store, std::int64_t id, DocumentKind kind, const std::string& today) {
  NoteStart start;
  auto [invoice, items] = store.invoice(id);
  // `kind` starts as gone, so the untouched result already says that the invoice no longer exists.
  if (!invoice) return start;
  const std::vector<ReferringDocument> referring = live_referring(store, id);
  if (invoice->kind != DocumentKind::invoice) {
    start.kind = NoteStart::refused;
    start.refusal = std::string(kind_name(kind)) + " се издава само кон фактура.";
    return start;
  }
  if (const ReferringDocument* storno = cancellation(referring)) {
    start.kind = NoteStart::refused;
    start.refusal = "Фактурата " + invoice->number + " е сторнирана (" + storno->number +
                    ") и не прима книжно одобрение ни задолжение.";
    return start;
  }
  start.kind = NoteStart::ready;
  start.header = header_from(*invoice, kind, next_free(store, kind, today), today);
  // A corrected invoice is changed as its correction has it.
  if (const ReferringDocument* correction = replacement(referring)) items = correction->items;
  // The order matters: the header and the correction's items are taken before `invoice` and
  // `items` are moved away, and left_by_rate needs the finished state.
  start.state = {std::move(invoice), std::move(items), referring};
  start.left = left_by_rate(start.state);
  return start;
}

NoteDraft build_note(const NoteStart& start, const std::string& reason_code,
                     const std::string& reason, const std::vector<NoteLine>& lines) {
  NoteDraft draft;
  const bool credit = start.header.kind == DocumentKind::credit_note;
  // C08 is the free choice, so it alone needs a text; one of only white space counts as missing.
  if (reason_code.empty() || (reason_code == "C08" && strip_white_space(reason).empty())) {
    draft.problem = "Изберете причина (за „Друго“ опишете ја).";
    return draft;
  }
  if (lines.empty()) {
    draft.problem = "Внесете барем една ставка.";
    return draft;
  }
  for (const NoteLine& line : lines) {
    Item item;
    try {
      if (line.kind == NoteLine::amount_at_rate) {
        const std::string description = strip_white_space(line.description).empty()
                                            ? (credit ? "Попуст" : "Дополнителен износ")
                                            : line.description;
        // The amount becomes the price of a single unit: 500 typed gives quantity 1 at price 500,
        // so the base is the amount itself.
        item = make_item(description, "", "1", line.value, line.rate);
      } else {
        // The index comes from the caller, so it is checked before it is used on the items held in
        // `start`.
        if (line.item >= start.state.target_items.size()) {
          draft.problem = "Ставката веќе не е на фактурата.";
          return draft;
        }
        const ItemRow& sold = start.state.target_items[line.item];
        if (line.kind == NoteLine::returned_quantity) {
          item = make_item(sold.description, sold.unit, line.value, sold.price, sold.vat_rate);
          // Only a credit note is bounded by the quantity sold: with 10 sold, returning 12 is
          // refused, while a debit note may add 12.
          if (credit && parse_typed_number(line.value) > parse_decimal(sold.quantity)) {
            draft.problem = "Не може да се врати повеќе од " + sold.quantity + " " + sold.unit +
                            " „" + sold.description + "“.";
            return draft;
          }
        } else {
          // The reduction takes the place of the price and the full quantity stays: 10 units sold
          // at 100 and reduced by 5 make a line of 10 at 5, not 10 at 95.
          item = make_item(sold.description, sold.unit, sold.quantity, line.value, sold.vat_rate);
          if (credit && item.price > parse_decimal(sold.price)) {
            draft.problem = "Цената на „" + sold.description +
                            "“ не може да се намали за повеќе од " + fmt(sold.price) + " ден.";
            return draft;
          }
        }
      }
    } catch (const InvalidInput& e) {
      // One line that does not read ends the whole draft, so a note is not built from only some of
      // its lines.
      draft.problem = std::string("Ставката не е исправна: ") + e.what();
      return draft;
    }
    // This must come before the negation below, since a credit note's stored bases are negative
    // and would all fail it.
    if (item.base <= ZERO) {
      draft.problem = "Износот на ставката мора да е поголем од нула.";
      return draft;
    }
    const ItemValues values = item_values(item);
    draft.items.push_back(credit ? negated(values) : values);
  }
  draft.fields = start.header;
  draft.fields.reason_code = reason_code;
  draft.fields.reason = std::string(strip_white_space(reason));
  add_sums(draft.fields, draft.items);
  // The store refuses the same in its write transaction; checking here keeps
  // the form open with the sentence before anything is written.
  try {
    check_document(draft.fields, draft.items, std::nullopt, start.state);
  } catch (const RefusedChange& e) {
    // fields keep their values on a refusal, but the items are emptied; `problem` is what tells
    // the caller that the draft cannot be stored.
    draft.problem = e.what();
    draft.items.clear();
  }
  return draft;
}

// Unlike next_free, this lets a DatabaseError through. Only a date that does not read is absorbed,
// by falling back to the current year.
std::string suggested_number(Store& store, DocumentKind kind, std::string_view issue_date) {
  int year = 0;
  try {
    year = std::stoi(date_to_storage(issue_date).substr(0, 4));
  } catch (const InvalidInput&) {
    year = current_year();
  }
  return store.next_number(kind, year);
}

bool valid_note_amount(std::string_view value, std::string_view rate) {
  try {
    return make_item("-", "", "1", value, rate).base > ZERO;
  } catch (const InvalidInput&) {
    return false;
  }
}

IssueOutcome issue_document(Store& store, const InvoiceFields& fields,
                            const std::vector<ItemValues>& items) {
  IssueOutcome outcome;
  try {
    // A note or cancellation keeps the seller's details of today, as an
    // invoice does, so that its page prints them however they change later.
    outcome.id = store.save_invoice(fields, items, IssueDetails{}, store.company_details());
  } catch (const RefusedChange& e) {
    outcome.kind = IssueOutcome::refused;
    outcome.refusal = e.what();
  } catch (const IntegrityError&) {
    // The number is taken as the cause of any IntegrityError. free_number can still be empty, when
    // looking for the next one fails too.
    outcome.kind = IssueOutcome::number_taken;
    outcome.free_number = next_free(store, fields.kind, fields.issue_date);
  }
  return outcome;
}

IssueOutcome cancel_invoice(Store& store, std::int64_t id, const std::string& reason_code,
                            const std::string& comment, const std::string& today) {
  auto [invoice, items] = store.invoice(id);
  if (!invoice) return {IssueOutcome::refused, 0, {}, "Фактурата веќе не постои."};
  if (reason_code.empty() || (reason_code == "S-5" && strip_white_space(comment).empty())) {
    return {IssueOutcome::refused, 0, {}, "Изберете причина за сторното (за „Друго“ опишете ја)."};
  }
  InvoiceFields fields = header_from(*invoice, DocumentKind::storno,
                                     next_free(store, DocumentKind::storno, today), today);
  fields.due_date = invoice->due_date;
  fields.reason_code = reason_code;
  fields.reason = std::string(strip_white_space(comment));
  // A corrected invoice is cancelled as it now stands: its correction's items.
  for (const InvoiceRow& row : store.referring_documents(id)) {
    // Only a correction refers to an invoice with the kind invoice; notes in the list are passed
    // over and do not change the items cancelled.
    if (row.kind == DocumentKind::invoice) items = store.invoice(row.id).second;
  }
  std::vector<ItemValues> negatives;
  for (const ItemRow& item : items) {
    // The stored row is copied field by field into ItemValues, the type that negated, add_sums and
    // the store's write work with.
    negatives.push_back(negated(ItemValues{item.description, item.unit, item.quantity, item.price,
                                           item.vat_rate, item.base, item.vat_amount, item.total}));
  }
  add_sums(fields, negatives);
  // Another copy may take the suggested number between the read and the
  // write; a few tries with the next free one give the storno a number.
  IssueOutcome outcome;
  // If the first number is taken and the store offers the next, only fields.number changes; items
  // and sums are reused. A refusal, a success or an empty free number ends the loop, and after a
  // fifth clash number_taken goes back to the caller.
  for (int attempt = 0; attempt < 5; ++attempt) {
    outcome = issue_document(store, fields, negatives);
    if (outcome.kind != IssueOutcome::number_taken || outcome.free_number.empty()) break;
    fields.number = outcome.free_number;
  }
  return outcome;
}

// Neither the document's kind nor an earlier invoice is looked at here; start_from_proforma
// answers both. Nothing is stored, so the suggested number is not reserved.
std::optional<ProformaInvoice> invoice_from_proforma(Store& store, std::int64_t id,
                                                     const std::string& today) {
  auto [proforma, items] = store.invoice(id);
  if (!proforma) return std::nullopt;
  ProformaInvoice result;
  result.fields = header_from(*proforma, DocumentKind::invoice,
                              next_free(store, DocumentKind::invoice, today), today);
  result.fields.note = proforma->note;
  for (const ItemRow& item : items) result.items.push_back(item_from_row(item));
  // The sums are worked out anew from the converted items, so the header agrees with what the form
  // will show.
  const InvoiceSums sums = invoice_sums(result.items);
  result.fields.subtotal = sums.subtotal.to_string();
  result.fields.vat_total = sums.vat_total.to_string();
  result.fields.grand_total = sums.grand_total.to_string();
  return result;
}

CorrectionCopy start_correction_copy(Store& store, std::int64_t id, const std::string& reason_code,
                                     const std::string& reason, const std::string& today) {
  CorrectionCopy start;
  auto [invoice, items] = store.invoice(id);
  if (!invoice) return start;
  // Refused is set in advance, so each early return below only has to supply its sentence; ready
  // is set last, after every check has passed.
  start.kind = CorrectionCopy::refused;
  if (invoice->kind != DocumentKind::invoice) {
    start.refusal = "Со корекција се заменува само фактура; " + invoice->number + " е " +
                    std::string(kind_name(invoice->kind)) + ".";
    return start;
  }
  if (!store.efaktura_record(id)) {
    start.refusal = "Фактурата " + invoice->number +
                    " не е испратена во е-Фактура: корегирајте ја со „Корегирај избрана“.";
    return start;
  }
  if (reason_code == "C08" && strip_white_space(reason).empty()) {
    start.refusal = "За причината „Друго“ опишете ја причината за корекцијата.";
    return start;
  }
  start.fields = header_from(*invoice, DocumentKind::invoice,
                             next_free(store, DocumentKind::invoice, today), today);
  // Storage dates start with the year and are compared as text. A due date of 2025-12-31 with
  // today at 2026-02-01 becomes 2026-02-01; a later one is kept, and an empty one also becomes
  // today.
  start.fields.due_date = invoice->due_date < today ? today : invoice->due_date;
  start.fields.note = invoice->note;
  start.fields.reason_code = reason_code;
  start.fields.reason = std::string(strip_white_space(reason));
  for (const ItemRow& item : items) start.items.push_back(item_from_row(item));
  const InvoiceSums sums = invoice_sums(start.items);
  start.fields.subtotal = sums.subtotal.to_string();
  start.fields.vat_total = sums.vat_total.to_string();
  start.fields.grand_total = sums.grand_total.to_string();
  try {
    // The invoice and items are copied into the state, along with the live referring documents, so
    // a note already voided by a storno is not counted against the correction.
    check_document(start.fields, item_values(start.items), std::nullopt,
                   {invoice, items, live_referring(store, id)});
  } catch (const RefusedChange& e) {
    start.refusal = e.what();
    return start;
  }
  start.kind = CorrectionCopy::ready;
  return start;
}

std::string referring_status(const std::vector<InvoiceRow>& referring) {
  std::vector<ReferringName> names;
  for (const InvoiceRow& row : referring) names.push_back({row.kind, row.number});
  // The element type selects the overload for ReferringName; with InvoiceRow elements the function
  // would call itself.
  return fakturi::referring_status(names);
}

std::string correction_refusal(Store& store, std::int64_t id) {
  const auto [row, items] = store.invoice(id);
  if (!row) return {};
  try {
    // All referring documents go in, voided notes included, as with_items is used directly and not
    // live_referring.
    check_correction(row->kind, row->number, with_items(store, store.referring_documents(id)));
  } catch (const RefusedChange& e) {
    return e.what();
  }
  return {};
}

// The checks run from the document itself to what refers to it, and the first that objects
// supplies the sentence. Notes are turned away before the referring documents are read.
std::string payment_refusal(Store& store, std::int64_t id) {
  const auto [row, items] = store.invoice(id);
  if (!row) return {};
  try {
    check_correction_payment(*row, row->reference_number);
  } catch (const RefusedChange& e) {
    return e.what();
  }
  if (row->kind == DocumentKind::credit_note || row->kind == DocumentKind::debit_note) {
    return std::string(kind_name(row->kind)) + " " + row->number + " се пресметува со фактурата " +
           row->reference_number + "; плаќањето евидентирајте го на фактурата.";
  }
  try {
    check_payment(row->kind, row->number, with_items(store, store.referring_documents(id)));
  } catch (const RefusedChange& e) {
    return e.what();
  }
  return {};
}

CorrectionStart start_correction(Store& store, std::int64_t id) {
  CorrectionStart start;
  start.refusal = correction_refusal(store, id);
  // An empty refusal also covers a document that is gone, which leaves `kind` at allowed.
  if (start.refusal.empty()) return start;
  const std::optional<InvoiceRow> stored = store.invoice(id).first;
  const std::vector<InvoiceRow> referring = store.referring_documents(id);
  // An issued invoice that notes refer to changes by one more note; a
  // cancelled one, or a cancellation, by none.
  const bool cancelled = std::any_of(referring.begin(), referring.end(), [](const InvoiceRow& row) {
    return row.kind == DocumentKind::storno;
  });
  // The row is read again after correction_refusal, so it may have disappeared in between; testing
  // `stored` first turns that into refused instead of reading an empty optional.
  start.kind = stored && stored->kind == DocumentKind::invoice && !cancelled
                   ? CorrectionStart::notes_offered
                   : CorrectionStart::refused;
  return start;
}

CancellationStart start_cancellation(Store& store, std::int64_t id) {
  CancellationStart start;
  std::optional<InvoiceRow> stored = store.invoice(id).first;
  if (!stored) {
    start.kind = CancellationStart::gone;
    return start;
  }
  // The row is moved in before the kind is tested, so the caller has it for its message with
  // not_an_invoice too.
  start.stored = std::move(*stored);
  // An invoice or a note is voided by a storno; a pro-forma is no tax
  // document and a storno is final.
  if (start.stored.kind == DocumentKind::proforma || start.stored.kind == DocumentKind::storno) {
    start.kind = CancellationStart::not_an_invoice;
  }
  return start;
}

ProformaStart start_from_proforma(Store& store, std::int64_t id) {
  ProformaStart start;
  std::optional<InvoiceRow> stored = store.invoice(id).first;
  if (!stored) {
    start.kind = ProformaStart::gone;
    return start;
  }
  start.stored = std::move(*stored);
  const std::vector<InvoiceRow> referring = store.referring_documents(id);
  // The kind is tested first: an invoice with notes is reported as not_a_proforma, although
  // documents refer to it as well.
  if (start.stored.kind != DocumentKind::proforma) {
    start.kind = ProformaStart::not_a_proforma;
  } else if (!referring.empty()) {
    start.kind = ProformaStart::already_invoiced;
    start.status = referring_status(referring);
  }
  return start;
}

PaymentStart start_payment(Store& store, std::int64_t id) {
  PaymentStart start;
  std::optional<InvoiceRow> stored = store.invoice(id).first;
  // For a document that is gone payment_refusal gives an empty text, so asking before the test
  // below leaves no stray sentence beside gone.
  start.refusal = payment_refusal(store, id);
  if (!stored) {
    start.kind = PaymentStart::gone;
    return start;
  }
  start.stored = std::move(*stored);
  if (!start.refusal.empty()) start.kind = PaymentStart::refused;
  return start;
}

}  // namespace fakturi
