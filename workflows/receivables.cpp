#include "workflows/receivables.h"

#include "core/document_kinds.h"
#include "core/paths.h"
#include "core/payment_status.h"
#include "document/statement_pdf.h"
#include "platform/fonts.h"
#include "workflows/payments.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fakturi {

namespace {

// Moves each note and cancellation whose invoice was read into that
// invoice's notes, with what was paid on it; a correction too, as a note of
// its total less the invoice's, so that the invoice comes to the corrected
// total. One whose invoice is gone or unreadable is left out: as in the
// list, a note owes nothing of its own.
void fold_notes(std::vector<ReceivableDocument>& documents,
                const std::unordered_map<std::int64_t, std::int64_t>& refers_to,
                const std::unordered_set<std::int64_t>& corrections) {
  // A book without notes has nothing to fold.
  if (corrections.empty() &&
      std::none_of(documents.begin(), documents.end(),
                   [](const ReceivableDocument& d) { return refers_to_invoice(d.kind); })) {
    return;
  }
  std::unordered_map<std::int64_t, std::size_t> at;
  for (std::size_t i = 0; i < documents.size(); ++i) at.emplace(documents[i].id, i);
  std::vector<bool> folded(documents.size(), false);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    ReceivableDocument& note = documents[i];
    const bool correction = corrections.contains(note.id);
    if (!refers_to_invoice(note.kind) && !correction) continue;
    folded[i] = true;
    const auto reference = refers_to.find(note.id);
    if (reference == refers_to.end()) continue;
    auto target = at.find(reference->second);
    // A storno of a note counts with the note's invoice.
    if (target != at.end() && note.kind == DocumentKind::storno &&
        (documents[target->second].kind == DocumentKind::credit_note ||
         documents[target->second].kind == DocumentKind::debit_note)) {
      const auto invoice = refers_to.find(documents[target->second].id);
      target = invoice == refers_to.end() ? at.end() : at.find(invoice->second);
    }
    if (target == at.end() || refers_to_invoice(documents[target->second].kind) ||
        corrections.contains(documents[target->second].id)) {
      continue;
    }
    ReceivableDocument& invoice = documents[target->second];
    const Decimal amount = correction ? note.amount - invoice.amount : note.amount;
    invoice.notes.push_back({note.id, note.kind, note.number, note.issue_date, amount});
    invoice.paid += note.paid;
    if (note.last_paid_on > invoice.last_paid_on) invoice.last_paid_on = note.last_paid_on;
    for (ReceivedPayment& payment : note.payments) invoice.payments.push_back(std::move(payment));
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (!folded[i]) {
      if (kept != i) documents[kept] = std::move(documents[i]);
      ++kept;
    }
  }
  documents.resize(kept);
}

}  // namespace

namespace {

// What of a document each_document copies besides what the balances and
// the ageing need: its number and the buyer's address.
enum class Details { with, without };

// Gives `add` (taking a ReceivableDocument&&) every document the buyers'
// balances count, one at a time, and returns how many were left out because
// an amount or a payment is no number. With `dated_after`, a storage date,
// each document paid later than it gets those payments with their dates:
// what was paid by the date is what it was paid less those. The notes,
// cancellations and corrections, and what they refer to, come last, folded
// into their invoices; the rest come one by one, never all kept at once.
template <class Add>
int each_document(Store& store, std::string_view dated_after, Details details, Add&& add) {
  const ReceivableList list = store.list_receivables();
  const std::vector<ReceivableRow>& rows = list.rows;  // in id order
  const auto row_of = [&rows](std::int64_t id) -> const ReceivableRow* {
    const auto found = std::lower_bound(
        rows.begin(), rows.end(), id,
        [](const ReceivableRow& row, std::int64_t wanted) { return row.id < wanted; });
    return found != rows.end() && found->id == id ? &*found : nullptr;
  };
  const auto readable = [](const ReceivableRow* row) {
    return row != nullptr && row->paid && stored_amount(row->grand_total);
  };

  // The documents folding the notes touches.
  std::unordered_set<std::int64_t> folding;
  for (const ReceivableRow& row : rows) {
    if (!row.correction && !refers_to_invoice(row.kind)) continue;
    folding.insert(row.id);
    if (row.refers_to) folding.insert(*row.refers_to);
  }

  // The payments dated after the date, by the document they count on: a
  // payment on a note or cancellation, or on a correction, counts on the
  // invoice it refers to, as the store sums it.
  std::unordered_map<std::int64_t, std::vector<ReceivedPayment>> later;
  std::unordered_set<std::int64_t> unreadable_later;
  if (!dated_after.empty() && std::any_of(rows.begin(), rows.end(), [&](const ReceivableRow& row) {
        return row.last_paid_on > dated_after;
      })) {
    const auto counts_directly_on = [&](std::int64_t id) -> std::int64_t {
      const ReceivableRow* self = row_of(id);
      if (!readable(self) || !self->refers_to) return id;
      const ReceivableRow* target = row_of(*self->refers_to);
      if (!readable(target)) return id;
      const bool counts = self->correction ||
                          (refers_to_invoice(self->kind) && target->kind == DocumentKind::invoice);
      return counts ? target->id : id;
    };
    // A storno of a note (or of a correction) counts where that document does.
    const auto counts_on = [&](std::int64_t id) -> std::int64_t {
      const ReceivableRow* self = row_of(id);
      if (self != nullptr && self->kind == DocumentKind::storno && self->refers_to &&
          readable(self)) {
        const std::int64_t there = counts_directly_on(*self->refers_to);
        if (there != *self->refers_to) return there;
      }
      return counts_directly_on(id);
    };
    // Every date a text can hold after the date, up to the last code point.
    for (const PaymentRow& payment :
         store.list_payments(std::string(dated_after), "\xF4\x8F\xBF\xBF")) {
      if (payment.paid_on <= dated_after) continue;
      const std::int64_t on = counts_on(payment.invoice_id);
      const ReceivableRow* row = row_of(on);
      if (row == nullptr || row->last_paid_on <= dated_after) continue;
      const std::optional<Decimal> value = stored_amount(payment.amount);
      if (!value) {
        unreadable_later.insert(on);
        continue;
      }
      later[on].push_back(
          {payment.paid_on, *value, payment.note, payment_type_text(payment.payment_type)});
    }
  }

  int unreadable = 0;
  std::unordered_map<std::int64_t, std::int64_t> refers_to;  // a note's id, its invoice's
  std::unordered_set<std::int64_t> corrections;
  std::vector<ReceivableDocument> deferred;
  ReceivableDocument document;
  for (const ReceivableRow& row : rows) {
    const std::optional<Decimal> amount = stored_amount(row.grand_total);
    if (!amount || !row.paid || unreadable_later.contains(row.id)) {
      ++unreadable;
      continue;
    }
    document.id = row.id;
    document.kind = row.kind;
    document.issue_date = row.issue_date;
    document.due_date = row.due_date;
    document.buyer_name = row.customer_name;
    document.buyer_tax_no = row.customer_tax_no;
    if (details == Details::with) {
      document.number = row.number;
      document.buyer_address = row.customer_address;
    }
    document.amount = *amount;
    document.paid = *row.paid;
    document.last_paid_on = row.last_paid_on;
    document.round_payable = list.round_payable;
    document.notes.clear();
    document.payments.clear();
    if (const auto paid_later = later.find(row.id); paid_later != later.end()) {
      document.payments = std::move(paid_later->second);
    }
    if (!folding.empty() && folding.contains(row.id)) {
      if (row.refers_to) refers_to.emplace(row.id, *row.refers_to);
      if (row.correction) corrections.insert(row.id);
      deferred.push_back(std::move(document));
    } else {
      add(std::move(document));
    }
  }
  fold_notes(deferred, refers_to, corrections);
  for (ReceivableDocument& folded : deferred) add(std::move(folded));
  return unreadable;
}

Receivables read_documents(Store& store, std::string_view dated_after, Details details) {
  Receivables result;
  result.unreadable = each_document(
      store, dated_after, details,
      [&](ReceivableDocument&& document) { result.documents.push_back(std::move(document)); });
  return result;
}

}  // namespace

Receivables read_receivables(Store& store, std::string_view dated_after) {
  return read_documents(store, dated_after, Details::with);
}

Receivables read_receivables_with_payments(Store& store) {
  Receivables read = read_receivables(store);
  std::unordered_map<std::int64_t, std::size_t> at;
  for (std::size_t i = 0; i < read.documents.size(); ++i) {
    at.emplace(read.documents[i].id, i);
    // A payment recorded on a note counts with the note's invoice.
    for (const ReceivedNote& note : read.documents[i].notes) at.emplace(note.id, i);
  }
  std::vector<bool> unreadable(read.documents.size(), false);
  // Every date a text can hold: from the empty text to the last code point.
  for (const PaymentRow& payment : store.list_payments("", "\xF4\x8F\xBF\xBF")) {
    const auto found = at.find(payment.invoice_id);
    if (found == at.end()) continue;
    const std::optional<Decimal> value = stored_amount(payment.amount);
    if (!value) {
      unreadable[found->second] = true;
      continue;
    }
    read.documents[found->second].payments.push_back(
        {payment.paid_on, *value, payment.note, payment_type_text(payment.payment_type)});
  }
  std::vector<ReceivableDocument> kept;
  kept.reserve(read.documents.size());
  for (std::size_t i = 0; i < read.documents.size(); ++i) {
    if (unreadable[i]) {
      ++read.unreadable;
    } else {
      kept.push_back(std::move(read.documents[i]));
    }
  }
  read.documents = std::move(kept);
  return read;
}

std::vector<BuyerBalance> read_buyer_balances(Store& store, std::string_view today) {
  BalanceSums sums(today);
  each_document(store, {}, Details::without,
                [&](ReceivableDocument&& document) { sums.add(document); });
  return std::move(sums).take();
}

Ageing read_ageing(Store& store, std::string_view as_at) {
  AgeingSums sums(as_at);
  each_document(store, as_at, Details::without,
                [&](ReceivableDocument&& document) { sums.add(document); });
  return std::move(sums).take();
}

PaymentsReceived read_payments_received(Store& store, const std::string& from,
                                        const std::string& to) {
  const std::vector<PaymentRow> payments = store.list_payments(from, to);
  PaymentsReceived result;
  result.from = from;
  result.to = to;
  result.total = Decimal{false, 0, -2};
  if (payments.empty()) return result;
  const InvoiceList list = store.list_invoices_with_payments();
  std::unordered_map<std::int64_t, const InvoiceListRow*> invoices;
  for (const InvoiceListRow& row : list.rows) invoices.emplace(row.id, &row);
  for (const PaymentRow& payment : payments) {
    const std::optional<Decimal> amount = stored_amount(payment.amount);
    if (!amount) {
      ++result.unreadable;
      continue;
    }
    ReceivedPaymentLine& line = result.lines.emplace_back();
    line.paid_on = payment.paid_on;
    line.note = payment.note;
    line.payment_type = payment_type_text(payment.payment_type);
    line.amount = *amount;
    if (const auto invoice = invoices.find(payment.invoice_id); invoice != invoices.end()) {
      line.number = std::string(invoice->second->number);
      line.buyer_name = std::string(invoice->second->customer_name);
    }
    result.total += *amount;
  }
  return result;
}

BuyerCard read_buyer_card(Store& store, std::string_view key) {
  return buyer_card(read_receivables_with_payments(store).documents, key);
}

OpenItems read_open_items(Store& store, std::string_view key, std::string_view as_at) {
  return open_items(read_receivables(store, as_at).documents, key, as_at);
}

std::filesystem::path write_statement(Store& store, std::string_view key, std::string_view as_at,
                                      int reply_days, const std::filesystem::path& folder) {
  const FontFiles fonts = find_arial_fonts();
  const OpenItems open = read_open_items(store, key, as_at);
  const CompanyDetails company = store.company_details();
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / utf8_path(statement_file_name(open));
  create_statement_pdf(open, company, reply_days, file, fonts);
  return file;
}

StatementsResult write_every_statement(Store& store, std::string_view as_at, int reply_days,
                                       const std::filesystem::path& folder,
                                       const BatchOptions& options) {
  const Receivables read = read_receivables(store, as_at);
  const CompanyDetails company = store.company_details();
  StatementsResult result;
  result.unreadable = read.unreadable;
  result.batch = write_statements(every_open_items(read.documents, as_at), company, reply_days,
                                  folder, options);
  return result;
}

std::filesystem::path write_reminder(Store& store, std::string_view key, std::string_view as_at,
                                     const std::string& pay_by,
                                     const std::filesystem::path& folder) {
  const FontFiles fonts = find_arial_fonts();
  const OpenItems late = late_items(read_open_items(store, key, as_at));
  if (late.items.empty()) throw NothingLate();
  const CompanyDetails company = store.company_details();
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / utf8_path(reminder_file_name(late));
  create_reminder_pdf(late, company, pay_by, file, fonts);
  return file;
}

}  // namespace fakturi
