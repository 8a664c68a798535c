// Our stored invoice as a source of the e-invoice document: the company's
// e-Faktura settings, the seller from the company details, the buyer and the
// items from the invoice.
#pragma once

#include "core/store.h"
#include "efaktura/document.h"
#include "efaktura/gateway.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fakturi::efaktura {

// The settings keys of e-Faktura; the company's own keys are in core/company.h.
inline constexpr const char* KEY_ENABLED = "efaktura_enabled";  // "1" when on
inline constexpr const char* KEY_EUJP_ID = "efaktura_eujp_id";
inline constexpr const char* KEY_CERTIFICATE = "efaktura_certificate";  // path of the PKCS#12 file
inline constexpr const char* KEY_GATEWAY = "efaktura_gateway";

inline constexpr const char* PROFORMA_NOT_SENT_MESSAGE =
    "Профактурата не е даночен документ и не се испраќа во е-Фактура.";

struct EfakturaSettings {
  bool enabled = false;  // off until the company turns it on
  std::string eujp_id, certificate, gateway = DEFAULT_GATEWAY;
};

// The settings from the settings table; missing keys take the defaults.
EfakturaSettings efaktura_settings(const std::map<std::string, std::string>& settings);
// The pairs to save them.
std::vector<std::pair<std::string, std::string>> settings_values(const EfakturaSettings& settings);

// A free-text address read as its four parts, as a first suggestion where
// none are kept: "ул. Македонија 12, 1000 Скопје" gives street
// "ул. Македонија", number "12", postal code "1000", city "Скопје". What
// cannot be told apart is left in the street, the rest empty.
Address split_address(std::string_view text);

// The seller from the company details and its e-invoice keys (the address from
// its parts where given, else split from company_address). A VAT payer that
// states no VAT number has the one its ЕДБ makes: "МК" and the ЕДБ.
Party seller_from_settings(const std::map<std::string, std::string>& settings);

// The buyer of an invoice: its name and ЕДБ from the invoice, the address
// from `kept` where its parts are given, else split from the invoice's
// one-line address; the country and VAT number from `kept`. A buyer abroad
// has its tax number as a foreign one.
Party buyer_party(const InvoiceRow& invoice, const std::optional<BuyerAddress>& kept);

// The first length the e-invoice would refuse among the kept parts of a
// buyer's details, as a Macedonian sentence naming the field as the form
// shows it; empty when they fit.
std::string buyer_address_problem(const BuyerAddress& address);

// The source document of a stored tax document of ours: an invoice as 100, a
// credit note as 110 and a debit note as 120, both with their amounts
// positive and referring to their invoice, a cancellation as the storno of
// its invoice with its reason, a correction (is_correction) as the
// correction of the invoice it replaces with its reason. The buyer as
// buyer_party gives it, the items with their stored amounts and tax
// indicators. `original_euid` is the EUID of the invoice a note,
// cancellation or correction refers to, empty when it was not sent. `issue`
// gives the supply date and the exemption ground and, where the invoice kept
// one, whether its seller was registered for VAT at issue (else the
// company's details of today say it). `original_kind` is the kind of the
// document it refers to: a storno of a credit or debit note is a document of
// the note's kind that takes the note back.
// Throws InvalidInput for a pro-forma (no tax document) and for a stored
// amount that is no number.
SourceDocument source_from_invoice(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                                   const std::map<std::string, std::string>& settings,
                                   const std::optional<BuyerAddress>& buyer_address = std::nullopt,
                                   const std::string& original_euid = {},
                                   const IssueRecord& issue = {},
                                   DocumentKind original_kind = DocumentKind::invoice);

}  // namespace fakturi::efaktura
