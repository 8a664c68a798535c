#include "core/document_rules.h"

#include <algorithm>

namespace fakturi {
namespace {

const Decimal ZERO;

void add_at_rate(std::vector<LeftAtRate>& left, const std::string& rate_text,
                 const std::string& base_text, const std::string& total_text) {
  const Decimal rate = parse_decimal(rate_text);
  const Decimal base = parse_decimal(base_text);
  const Decimal total = parse_decimal(total_text);
  auto found =
      std::find_if(left.begin(), left.end(), [&](const LeftAtRate& at) { return at.rate == rate; });
  if (found == left.end()) {
    left.push_back({rate, base, total});
  } else {
    found->base += base;
    found->total += total;
  }
}

void sort_by_rate(std::vector<LeftAtRate>& left) {
  std::stable_sort(left.begin(), left.end(),
                   [](const LeftAtRate& a, const LeftAtRate& b) { return a.rate < b.rate; });
}

std::string with_number(DocumentKind kind, const std::string& number) {
  return std::string(kind_name(kind)) + " " + number;
}

const ReferringDocument* invoiced_by(const std::vector<ReferringDocument>& referring,
                                     std::optional<std::int64_t> except) {
  for (const ReferringDocument& document : referring) {
    if (document.kind == DocumentKind::invoice && document.id != except) return &document;
  }
  return nullptr;
}

}  // namespace

std::string negated_number(const std::string& text) { return (-parse_decimal(text)).to_string(); }

ItemValues negated(const ItemValues& item) {
  ItemValues out = item;
  out.quantity = negated_number(item.quantity);
  out.base = negated_number(item.base);
  out.vat_amount = negated_number(item.vat_amount);
  out.total = negated_number(item.total);
  return out;
}

std::vector<LeftAtRate> left_by_rate(const ReferenceState& state,
                                     std::optional<std::int64_t> except) {
  std::vector<LeftAtRate> left;
  const std::vector<ItemRow>* standing = &state.target_items;
  if (state.target && state.target->kind == DocumentKind::invoice) {
    const ReferringDocument* correction = replacement(state.referring);
    if (correction && correction->id != except) standing = &correction->items;
  }
  for (const ItemRow& item : *standing) {
    add_at_rate(left, item.vat_rate, item.base, item.total);
  }
  for (const ReferringDocument& document : state.referring) {
    if (!refers_to_invoice(document.kind) || document.id == except) continue;
    for (const ItemRow& item : document.items) {
      add_at_rate(left, item.vat_rate, item.base, item.total);
    }
  }
  sort_by_rate(left);
  return left;
}

const ReferringDocument* replacement(const std::vector<ReferringDocument>& referring) {
  for (const ReferringDocument& document : referring) {
    if (document.kind == DocumentKind::invoice) return &document;
  }
  return nullptr;
}

bool has_notes(const std::vector<ReferringDocument>& referring) {
  return std::any_of(referring.begin(), referring.end(),
                     [](const ReferringDocument& d) { return refers_to_invoice(d.kind); });
}

const ReferringDocument* cancellation(const std::vector<ReferringDocument>& referring) {
  for (const ReferringDocument& document : referring) {
    if (document.kind == DocumentKind::storno) return &document;
  }
  return nullptr;
}

std::string name_documents(const std::vector<ReferringDocument>& documents) {
  std::string names;
  for (const ReferringDocument& document : documents) {
    if (!names.empty()) names += ", ";
    names += with_number(document.kind, document.number);
  }
  return names;
}

std::string referring_status(const std::vector<ReferringName>& documents) {
  std::string notes, storno, invoiced;
  for (const ReferringName& document : documents) {
    const std::string number(document.number);
    if (document.kind == DocumentKind::storno) {
      storno = "Сторнирана: " + number;
    } else if (document.correction) {
      invoiced = "Корегирана: " + number;
    } else if (document.kind == DocumentKind::invoice) {
      invoiced = "Фактурирана: " + number;
    } else {
      notes += (notes.empty() ? "" : ", ") + number;
    }
  }
  std::string status = storno;
  for (const std::string* part : {&notes, &invoiced}) {
    if (part->empty()) continue;
    if (!status.empty()) status += "; ";
    status += *part;
  }
  return status;
}

void check_document(const InvoiceFields& fields, const std::vector<ItemValues>& items,
                    std::optional<std::int64_t> own_id, const ReferenceState& state) {
  const DocumentKind kind = fields.kind;
  if (!fields.refers_to) {
    if (refers_to_invoice(kind)) {
      throw RefusedChange(with_number(kind, fields.number) +
                          " мора да се однесува на издадена фактура.");
    }
    return;
  }
  if (kind == DocumentKind::proforma) {
    throw RefusedChange("Профактурата не се однесува на друг документ.");
  }
  if (!state.target) {
    throw RefusedChange("Документот на кој се однесува " + with_number(kind, fields.number) +
                        " веќе не постои.");
  }
  const InvoiceRow& target = *state.target;
  const std::vector<ReferringDocument>& referring = state.referring;

  if (is_correction(kind, fields.reason_code)) {
    const bool listed = std::any_of(note_reasons().begin(), note_reasons().end(),
                                    [&](const Reason& r) { return r.code == fields.reason_code; });
    if (!listed) {
      throw RefusedChange("Изберете причина за корекцијата од листата (C01–C08).");
    }
    if (target.kind != DocumentKind::invoice) {
      throw RefusedChange("Со корекција се заменува само фактура, не " +
                          with_number(target.kind, target.number) + ".");
    }
    if (is_correction(target.kind, target.reason_code)) {
      throw RefusedChange("Фактурата " + target.number +
                          " е корекција и не се корегира повторно; книжно одобрение или "
                          "задолжение се издава кон фактурата што таа ја заменува.");
    }
    for (const ReferringDocument& document : referring) {
      if (document.id == own_id) continue;
      if (document.kind == DocumentKind::invoice) {
        throw RefusedChange("Фактурата " + target.number + " е веќе корегирана со фактурата " +
                            document.number + ".");
      }
    }
    if (has_notes(referring)) {
      std::vector<ReferringDocument> notes;
      for (const ReferringDocument& document : referring) {
        if (refers_to_invoice(document.kind)) notes.push_back(document);
      }
      throw RefusedChange("Фактурата " + target.number +
                          " не може да се корегира додека кон неа има книжни документи или "
                          "сторно: " +
                          name_documents(notes) + ".");
    }
    return;
  }

  if (kind == DocumentKind::invoice) {
    if (target.kind != DocumentKind::proforma) {
      throw RefusedChange("Фактура може да се издаде само од профактура.");
    }
    if (const ReferringDocument* invoice = invoiced_by(referring, own_id)) {
      throw RefusedChange("Профактурата " + target.number +
                          " веќе е фактурирана: " + invoice->number + ".");
    }
    return;
  }

  // A sent note is voided as an invoice is, by a storno of it whole; it is
  // then issued again as a new note.
  const bool note_target =
      target.kind == DocumentKind::credit_note || target.kind == DocumentKind::debit_note;
  if (target.kind != DocumentKind::invoice && !(kind == DocumentKind::storno && note_target)) {
    throw RefusedChange(std::string(kind_name(kind)) +
                        " може да се издаде само кон фактура, не кон " +
                        with_number(target.kind, target.number) + ".");
  }
  // A correction counts with the invoice it replaces: what changes it
  // changes that invoice.
  if (is_correction(target.kind, target.reason_code)) {
    throw RefusedChange("Фактурата " + target.number + " е корекција на друга фактура: " +
                        std::string(kind_name(kind)) + " се издава кон неа.");
  }
  const ReferringDocument* storno = cancellation(referring);
  if (storno && storno->id != own_id && note_target) {
    throw RefusedChange("Документот " + target.number + " е веќе сторниран (" + storno->number +
                        ").");
  }
  if (storno && storno->id != own_id) {
    throw RefusedChange("Фактурата " + target.number + " е сторнирана (" + storno->number +
                        "): не прима книжно одобрение, книжно задолжение ни ново сторно.");
  }

  ReferenceState with_this = state;
  ReferringDocument& self = with_this.referring.emplace_back();
  self.id = -1;
  self.kind = kind;
  for (const ItemValues& item : items) {
    ItemRow& row = self.items.emplace_back();
    row.vat_rate = item.vat_rate;
    row.base = item.base;
    row.total = item.total;
  }
  // Its own earlier version is left out.
  std::erase_if(with_this.referring, [&](const ReferringDocument& document) {
    return own_id && document.id == *own_id;
  });

  if (kind == DocumentKind::storno) {
    std::vector<ReferringDocument> notes;
    for (const ReferringDocument& document : referring) {
      if (refers_to_invoice(document.kind) && document.id != own_id) notes.push_back(document);
    }
    if (!notes.empty()) {
      throw RefusedChange("Фактурата " + target.number +
                          " не може да се сторнира додека кон неа има книжни документи: " +
                          name_documents(notes) + ".");
    }
    for (const LeftAtRate& at : left_by_rate(with_this)) {
      if (!at.base.is_zero() || !at.total.is_zero()) {
        throw RefusedChange(
            note_target ? "Сторното мора во целост да го поништи документот " + target.number + "."
                        : "Сторното мора да ја поништи фактурата " + target.number + " во целост.");
      }
    }
    return;
  }

  if (kind == DocumentKind::credit_note) {
    for (const ItemValues& item : items) {
      if (parse_decimal(item.base) > ZERO || parse_decimal(item.total) > ZERO) {
        throw RefusedChange("Книжното одобрение само ги намалува износите на фактурата.");
      }
    }
    const std::vector<LeftAtRate> before = left_by_rate(state, own_id);
    for (const LeftAtRate& at : left_by_rate(with_this)) {
      if (at.base < ZERO || at.total < ZERO) {
        Decimal left_base, left_total;
        for (const LeftAtRate& b : before) {
          if (b.rate == at.rate) {
            left_base = b.base;
            left_total = b.total;
          }
        }
        throw RefusedChange("Книжното одобрение е поголемо од она што останува од фактурата " +
                            target.number + ": по стапка " + at.rate.to_string() +
                            " % остануваат " + fmt(left_base) + " ден. основица, " +
                            fmt(left_total) + " ден. со ДДВ.");
      }
    }
    return;
  }

  // A debit note adds to the invoice.
  for (const ItemValues& item : items) {
    if (parse_decimal(item.base) < ZERO || parse_decimal(item.total) < ZERO) {
      throw RefusedChange("Книжното задолжение само ги зголемува износите на фактурата.");
    }
  }
}

void check_correction(DocumentKind kind, const std::string& number,
                      const std::vector<ReferringDocument>& referring) {
  if (kind == DocumentKind::storno) {
    throw RefusedChange("Сторното " + number + " не може да се поправа.");
  }
  std::vector<ReferringDocument> notes;
  for (const ReferringDocument& document : referring) {
    if (refers_to_invoice(document.kind)) notes.push_back(document);
  }
  if (!notes.empty()) {
    throw RefusedChange(with_number(kind, number) + " не може да се поправа: кон неа се издадени " +
                        name_documents(notes) +
                        ". Промена по издавањето се прави со книжно одобрение или задолжение.");
  }
}

void check_deletion(const std::string& number, const std::vector<ReferringDocument>& referring) {
  std::vector<ReferringDocument> notes;
  for (const ReferringDocument& document : referring) {
    if (refers_to_invoice(document.kind)) notes.push_back(document);
  }
  if (!notes.empty()) {
    throw RefusedChange("Документот " + number + " не може да се избрише: кон него се издадени " +
                        name_documents(notes) + ".");
  }
}

void check_payment(DocumentKind kind, const std::string& number,
                   const std::vector<ReferringDocument>& referring) {
  if (kind == DocumentKind::proforma) {
    throw RefusedChange("Профактурата " + number + " не е даночен документ и не прима плаќање.");
  }
  if (kind == DocumentKind::storno) {
    throw RefusedChange("Сторното " + number + " не прима плаќање.");
  }
  if (const ReferringDocument* storno = cancellation(referring)) {
    throw RefusedChange("Фактурата " + number + " е сторнирана (" + storno->number +
                        ") и не прима плаќање.");
  }
}

void check_correction_payment(const InvoiceRow& invoice, const std::string& replaced_number) {
  if (!is_correction(invoice.kind, invoice.reason_code)) return;
  throw RefusedChange(
      "Фактурата " + invoice.number + " е корекција на фактурата " + replaced_number +
      " и се пресметува со неа; плаќањето евидентирајте го на фактурата " + replaced_number + ".");
}

}  // namespace fakturi
