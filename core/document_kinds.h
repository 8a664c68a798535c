// The kinds of document the program issues: invoices, credit and debit
// notes that change an issued invoice, cancellations (storno) and pro-forma
// invoices; their names, number series, e-invoice codes and reason lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi {

enum class DocumentKind {
  invoice,      // Фактура
  credit_note,  // Книжно одобрение: lowers an issued invoice
  debit_note,   // Книжно задолжение: adds to an issued invoice
  proforma,     // Профактура: an offer, no tax document
  storno,       // Сторно: cancels an issued invoice whole
};

inline constexpr DocumentKind ALL_KINDS[] = {DocumentKind::invoice, DocumentKind::credit_note,
                                             DocumentKind::debit_note, DocumentKind::proforma,
                                             DocumentKind::storno};

// The text under which the kind is stored in the `kind` column.
std::string_view kind_key(DocumentKind kind);
// The kind stored as `key`; an unknown or empty text reads as an invoice, so
// that a row another program wrote is shown rather than lost.
DocumentKind kind_from_key(std::string_view key);

// The kind's name as the list shows it: "Фактура", "Книжно одобрение", ...
std::string_view kind_name(DocumentKind kind);
// The title printed at the top of its page: "ФАКТУРА", "КНИЖНО ОДОБРЕНИЕ", ...
std::string_view kind_title(DocumentKind kind);

// The prefix that keeps a kind's number series apart in the one `number`
// column: "" for invoices and cancellations (which share the invoice series),
// "КО-", "КЗ-", "ПФ-".
std::string_view number_prefix(DocumentKind kind);

// The code of the kind in the tax authority's e-invoice system: 100, 110,
// 120; a cancellation is a 100 marked as storno; none for a pro-forma.
std::optional<int> einvoice_code(DocumentKind kind);

// Whether documents of the kind count in the VAT reports and in what buyers owe.
bool is_tax_document(DocumentKind kind);
// Whether a document of the kind refers to an issued invoice.
bool refers_to_invoice(DocumentKind kind);

// Whether a document of `kind` that refers to another with `reason_code` is
// the correction of an invoice the tax authority holds: a new invoice that
// replaces it, with a reason of the correction list (C01..C08). An invoice
// issued from a pro-forma refers to it with no reason.
bool is_correction(DocumentKind kind, std::string_view reason_code);

// A reason of the e-invoice system's code lists.
struct Reason {
  std::string_view code;
  std::string_view text;
};

// The reasons offered for a credit or debit note (the correction list C01..C08).
const std::vector<Reason>& note_reasons();
// The reasons of a cancellation (S-1..S-5).
const std::vector<Reason>& storno_reasons();
// The text of the reason `code` in either list; empty for an unknown code.
std::string_view reason_text(std::string_view code);

}  // namespace fakturi
