// The e-invoice document the tax authority's gateway takes: its model, the
// mapping from one of our tax documents (a plain description of it, below)
// and its JSON payload. Amounts are exact decimals throughout.
//
// Start here for e-Faktura: build_document makes the document, validate
// (validator.h) checks it, make_jws (signer.h) signs its payload and
// GatewayClient (gateway.h) sends it.
#pragma once

#include "core/amounts.h"
#include "efaktura/code_lists.h"
#include "efaktura/json.h"

#include <optional>
#include <string>
#include <vector>

namespace fakturi::efaktura {

// 0: an ordinary document; 1: the storno of a sent one; 2: the correction
// that replaces a sent one.
enum class StornoKind { ordinary = 0, storno = 1, correction = 2 };

struct Address {
  std::string street, number, postal_code, city;
};

struct Party {
  std::string country_code = "MK";
  std::string country_name = "Северна Македонија";
  std::string tin;          // ЕДБ
  std::string foreign_tin;  // a non-resident's number
  std::string vat_number;   // "МК" and the ЕДБ for a VAT payer
  std::string name;
  Address address;
  std::string contact, email;
};

struct Reference {
  std::string type_code, name, date, number;
};

struct Payment {
  std::string type_code, type_description;
  std::optional<int> due_days;
  std::string due_date, terms, note;
  std::string currency = "MKD";
};

struct Line {
  int line_no = 0;
  std::string description, unit;
  Decimal quantity, unit_original_price, unit_discount, unit_price, unit_vat, vat_rate;
  std::string vat_group;
  Decimal total_original, total_price, total_vat, total_with_vat;
  std::string tax_indicator;
};

struct Totals {
  Decimal net, discount, net_after_discount, vat, gross, gross_rounded;
  Decimal advance, increase, decrease, final_amount;
};

struct VatTotal {
  std::string tax_indicator, note, vat_code;
  Decimal percent, taxable, vat, total;
};

// The reason of a storno (S-1...) or of a correction (C01...).
struct Reason {
  std::string code, text, comment;
};

struct Document {
  std::string request_timestamp;  // yyyy-MM-ddTHH:mm:ss, the gateway's time
  StornoKind storno = StornoKind::ordinary;
  std::string doc_type, doc_type_name;
  std::string date, delivery_date, turnover_date;  // storage dates; empty for none
  std::string number, id, notes;
  std::vector<Reference> references;
  Party seller, buyer;
  std::optional<Payment> payment;
  std::vector<Line> lines;
  Totals totals;
  std::vector<VatTotal> vat_totals;
  std::optional<Reason> reason;  // the storno's or the correction's, by `storno`
  // Not sent: whether the seller is registered for VAT, which decides the
  // indicators its lines may carry.
  bool seller_vat_payer = true;
};

// One item of our tax document as it is stored: its amounts are the ones the
// page prints.
struct SourceItem {
  std::string description, unit;
  Decimal quantity, price, vat_rate, base, vat_amount, total;
  std::string tax_indicator;  // empty: the one of its rate, or the exemption's
};

// One of our tax documents, described plainly: what the stored invoice, its
// kind, its supply date, its exemption ground and the seller as at issue give.
struct SourceDocument {
  int kind = 100;  // 100 invoice, 110 credit note, 120 debit note
  StornoKind storno = StornoKind::ordinary;
  std::string number, issue_date, supply_date, due_date, note;  // storage dates
  Party seller, buyer;
  std::string payment_type;         // P10...; empty for none
  std::string exemption_indicator;  // the tax indicator of zero-rate items; empty: DDV-G
  bool seller_vat_payer = true;     // registered for VAT when the document was issued
  std::vector<SourceItem> items;    // amounts positive, as on the original's page
  // For a storno or a correction: the EUID and issue date of the document it
  // cancels or replaces, and the reason's code and comment. For a credit or
  // debit note: the invoice it changes, by its EUID where it was sent, else
  // by its number.
  std::string original_euid, original_date, original_number;
  std::string reason_code, reason_comment;
};

// The tax indicator an item of rate `rate` gets when it names none: the
// group's own (DDV-A, DDV-V, DDV-B) for a taxed rate; `exemption` or DDV-G
// for a zero rate; empty for a rate of no group. The form shows it for an
// item whose indicator is not chosen.
std::string default_tax_indicator(const Decimal& rate, const std::string& exemption, const CodeLists& lists);

// The document of `source`. A storno refers to the original's EUID as ST, a
// correction as KR; a note to its invoice as SYS (its EUID) or DOC (its number).
// The turnover date is the supply date, or the issue date where none is
// stated. A zero-rate line whose indicator belongs to a taxed group (a
// reverse charge) carries that group and its rate, with no VAT on the line.
// The lines carry the stored bases, VAT amounts and
// totals, so that the document's sums are the page's; a storno negates the
// quantities and every amount but the unit prices. Builds whatever `source`
// holds: validate() says what is wrong with it.
// Throws InvalidInput for an amount that is not finite.
Document build_document(const SourceDocument& source, const std::string& request_timestamp,
                        const CodeLists& lists = code_lists());

// The signed payload: {"requestTimestamp", "document", and "voidReason" or
// "correctionReason" where the document is a storno or a correction}.
Json payload_json(const Document& document);

}  // namespace fakturi::efaktura
