/*
 * Gives each document kind its stored key, its Macedonian names, its number prefix and its
 * e-invoice code, and keeps the lists of reasons for notes and stornos. The switches have no
 * default label, so a compiler that warns about unhandled enumerators can point to a kind left
 * out. The return after each switch covers a value that matches no case.
 */
#include "core/document_kinds.h"

namespace fakturi {

// The report queries spell these keys out in their SQL, so a changed key must change there and in
// stored rows as well.
std::string_view kind_key(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::invoice: return "invoice";
    case DocumentKind::credit_note: return "credit_note";
    case DocumentKind::debit_note: return "debit_note";
    case DocumentKind::proforma: return "proforma";
    case DocumentKind::storno: return "storno";
  }
  return "invoice";
}

// Searches through `kind_key`, so both directions share one table. The match is exact, and an
// empty or unknown key reads as an invoice.
DocumentKind kind_from_key(std::string_view key) {
  for (DocumentKind kind : ALL_KINDS) {
    if (kind_key(kind) == key) return kind;
  }
  return DocumentKind::invoice;
}

std::string_view kind_name(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::invoice: return "Фактура";
    case DocumentKind::credit_note: return "Книжно одобрение";
    case DocumentKind::debit_note: return "Книжно задолжение";
    case DocumentKind::proforma: return "Профактура";
    case DocumentKind::storno: return "Сторно";
  }
  return "Фактура";
}

std::string_view kind_title(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::invoice: return "ФАКТУРА";
    case DocumentKind::credit_note: return "КНИЖНО ОДОБРЕНИЕ";
    case DocumentKind::debit_note: return "КНИЖНО ЗАДОЛЖЕНИЕ";
    case DocumentKind::proforma: return "ПРОФАКТУРА";
    case DocumentKind::storno: return "СТОРНО ФАКТУРА";
  }
  return "ФАКТУРА";
}

std::string_view number_prefix(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::credit_note: return "КО-";
    case DocumentKind::debit_note: return "КЗ-";
    case DocumentKind::proforma: return "ПФ-";
    case DocumentKind::invoice:
    case DocumentKind::storno: return "";
  }
  return "";
}

// Invoice and storno share 100, so the code alone does not identify the kind. A pro-forma has no
// code, and callers must handle the empty result.
std::optional<int> einvoice_code(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::invoice:
    case DocumentKind::storno: return 100;
    case DocumentKind::credit_note: return 110;
    case DocumentKind::debit_note: return 120;
    case DocumentKind::proforma: return std::nullopt;
  }
  return std::nullopt;
}

bool is_tax_document(DocumentKind kind) { return kind != DocumentKind::proforma; }

// A correction also refers to an invoice, but its kind is `invoice`, so this returns false for it;
// `is_correction` recognises it.
bool refers_to_invoice(DocumentKind kind) {
  return kind == DocumentKind::credit_note || kind == DocumentKind::debit_note ||
         kind == DocumentKind::storno;
}

// The reason code alone is not enough: a credit note with "C01" is no correction, so the ledger
// subtracts nothing from its amounts. The SQL of the reports repeats this condition.
bool is_correction(DocumentKind kind, std::string_view reason_code) {
  return kind == DocumentKind::invoice && !reason_code.empty();
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<Reason>& note_reasons() {
  static const std::vector<Reason> reasons = {
      {"C01", "Грешка во цена"},
      {"C02", "Грешка во количина"},
      {"C03", "Делумно враќање на стока"},
      {"C04", "Погрешен даночен индикатор"},
      {"C05", "Погрешна ДДВ стапка"},
      {"C06", "Погрешна даночна основица"},
      {"C07", "Исправка на опис"},
      {"C08", "Друго"},
  };
  return reasons;
}

const std::vector<Reason>& storno_reasons() {
  static const std::vector<Reason> reasons = {
      {"S-1", "Погрешен купувач"},
      {"S-2", "Поништување на договор"},
      {"S-3", "Стоката е вратена во целост"},
      {"S-4", "Двојно фактурирање на ист промет"},
      {"S-5", "Друго"},
  };
  return reasons;
}

// Looks through both lists, whose codes do not overlap; an unknown code gives an empty text.
std::string_view reason_text(std::string_view code) {
  for (const auto* list : {&note_reasons(), &storno_reasons()}) {
    for (const Reason& reason : *list) {
      if (reason.code == code) return reason.text;
    }
  }
  return {};
}

}  // namespace fakturi
