#include "efaktura/document.h"

#include "efaktura/decimal_text.h"

#include <map>
#include <utility>

namespace fakturi::efaktura {
namespace {

Json number(const Decimal& value) { return Json::number(json_number(value)); }

Json text(const std::string& value) { return Json::string_or_null(value); }

Json address_json(const Address& a) {
  Json j = Json::object();
  j.set("streetAddress", text(a.street));
  j.set("streetNumber", text(a.number));
  j.set("postalCode", text(a.postal_code));
  j.set("city", text(a.city));
  return j;
}

Json party_json(const std::string& prefix, const Party& p) {
  Json j = Json::object();
  j.set(prefix + "CCode", text(p.country_code));
  j.set(prefix + "CName", text(p.country_name));
  j.set(prefix + "Tin", text(p.tin));
  j.set(prefix + "ForeignTin", text(p.foreign_tin));
  j.set(prefix + "VatNumber", text(p.vat_number));
  j.set(prefix + "Name", text(p.name));
  j.set(prefix + "Address", address_json(p.address));
  j.set(prefix + "Contact", text(p.contact));
  j.set(prefix + "Email", text(p.email));
  return j;
}

Json header_json(const Document& d) {
  Json j = Json::object();
  j.set("docStorno", Json::number(static_cast<std::int64_t>(d.storno)));
  j.set("docType", text(d.doc_type));
  j.set("docAlt", Json::boolean(false));
  j.set("docTypeName", text(d.doc_type_name));
  j.set("docDate", text(d.date));
  j.set("docDeliveryDate", text(d.delivery_date));
  j.set("docDelivery", Json());
  j.set("docTurnoverDate", text(d.turnover_date));
  j.set("docPeriodStartDate", Json());
  j.set("docPeriodEndDate", Json());
  j.set("docNumber", text(d.number));
  j.set("docId", text(d.id));
  j.set("docNotes", text(d.notes));
  j.set("docIndicator", Json());
  j.set("docHeader", Json());
  j.set("docFooter", Json());
  return j;
}

Json payment_json(const Payment& p) {
  Json j = Json::object();
  j.set("docPaymentTypeCode", text(p.type_code));
  j.set("docPaymentTypeDesc", text(p.type_description));
  j.set("docPaymentTypeDueDays", p.due_days ? Json::number(static_cast<std::int64_t>(*p.due_days)) : Json());
  j.set("docPaymentTypeDueDate", text(p.due_date));
  j.set("docPaymentTerms", text(p.terms));
  j.set("docPaymentNote", text(p.note));
  j.set("docPaymentInterest", Json());
  j.set("docPaymentDiscount", Json());
  j.set("docCurrency", text(p.currency));
  j.set("docCurrencyCode", text(p.currency));
  return j;
}

Json line_json(const Line& l) {
  Json j = Json::object();
  j.set("docItemLineNo", Json::number(static_cast<std::int64_t>(l.line_no)));
  j.set("docItemSku", Json());
  j.set("docItemSenderCode", Json());
  j.set("docItemReceiverCode", Json());
  j.set("docItemDesc", text(l.description));
  j.set("docItemMUnit", text(l.unit));
  j.set("docItemQty", number(l.quantity));
  j.set("docItemUnitOriginalPriceWoVat", number(l.unit_original_price));
  j.set("docItemUnitDiscountAmount", number(l.unit_discount));
  j.set("docItemUnitPriceWoVat", number(l.unit_price));
  j.set("docItemUnitVat", number(l.unit_vat));
  j.set("docItemVat", number(l.vat_rate));
  j.set("docItemVatGroup", text(l.vat_group));
  j.set("docItemTotalOriginalPriceWoVat", number(l.total_original));
  j.set("docItemTotalPriceWoVat", number(l.total_price));
  j.set("docItemTotalVat", number(l.total_vat));
  j.set("docItemTotalPriceWVat", number(l.total_with_vat));
  j.set("docItemTaxIndicator", text(l.tax_indicator));
  j.set("docItemDomesticProduct", Json());
  return j;
}

Json totals_json(const Document& d) {
  const Totals& t = d.totals;
  const bool advance = d.doc_type == "100";  // only an invoice deducts an advance
  Json j = Json::object();
  j.set("docNetAmount", number(t.net));
  j.set("docDiscountAmount", number(t.discount));
  j.set("docNetAmountDisc", number(t.net_after_discount));
  j.set("docVatAmount", number(t.vat));
  j.set("docGrossAmount", number(t.gross));
  j.set("docGrossAmountR", number(t.gross_rounded));
  if (advance) {
    j.set("docAvansDate", Json());
    j.set("docAvansDesc", Json());
    j.set("docAvansAmount", number(t.advance));
  }
  j.set("docAmountIncrease", number(t.increase));
  j.set("docAmountDecrease", number(t.decrease));
  j.set("docFinalAmount", number(t.final_amount));
  return j;
}

Json vat_total_json(const VatTotal& v) {
  Json j = Json::object();
  j.set("vatTaxIndicator", text(v.tax_indicator));
  j.set("vatTaxIndicatorNote", text(v.note));
  j.set("vatCode", text(v.vat_code));
  j.set("vatPercent", number(v.percent));
  j.set("vatTaxableAmount", number(v.taxable));
  j.set("vatAmount", number(v.vat));
  j.set("vatTotalAmount", number(v.total));
  return j;
}

}  // namespace

std::string default_tax_indicator(const Decimal& rate, const std::string& exemption, const CodeLists& lists) {
  const VatGroup* group = lists.vat_group_of_rate(rate);
  if (!group) return {};
  if (rate.is_zero()) return exemption.empty() ? "DDV-G" : exemption;
  return group->code;
}

Document build_document(const SourceDocument& source, const std::string& request_timestamp,
                        const CodeLists& lists) {
  Document d;
  d.request_timestamp = request_timestamp;
  d.storno = source.storno;
  d.doc_type = std::to_string(source.kind);
  const DocumentType* type = lists.document_type(d.doc_type);
  if (type) d.doc_type_name = type->name;
  d.date = source.issue_date;
  // An invoice that states no separate supply date was supplied on its issue date.
  if (!type || type->turnover_date_required)
    d.turnover_date = source.supply_date.empty() ? source.issue_date : source.supply_date;
  d.number = source.number;
  d.id = source.number;
  d.notes = source.note;
  d.seller = source.seller;
  d.buyer = source.buyer;

  if (source.storno != StornoKind::ordinary) {
    const std::string code = source.storno == StornoKind::storno ? "ST" : "KR";
    const CodedText* ref = CodeLists::find(lists.reference_types, code);
    d.references.push_back({code, ref ? ref->text : std::string(), source.original_date, source.original_euid});
    const auto& reasons = source.storno == StornoKind::storno ? lists.void_reasons : lists.correction_reasons;
    const CodedText* reason = CodeLists::find(reasons, source.reason_code);
    d.reason = Reason{source.reason_code, reason ? reason->text : std::string(), source.reason_comment};
  } else if (source.kind != 100 && (!source.original_euid.empty() || !source.original_number.empty())) {
    const bool sent = !source.original_euid.empty();
    const std::string code = sent ? "SYS" : "DOC";
    const CodedText* ref = CodeLists::find(lists.reference_types, code);
    d.references.push_back({code, ref ? ref->text : std::string(), source.original_date,
                            sent ? source.original_euid : source.original_number});
  }

  if (!type || type->has_payment) {
    Payment p;
    p.type_code = source.payment_type;
    if (const CodedText* t = CodeLists::find(lists.payment_types, source.payment_type)) p.type_description = t->text;
    p.due_date = source.due_date;
    d.payment = p;
  }

  const bool negate = source.storno == StornoKind::storno;
  auto signed_amount = [negate](const Decimal& v) { return negate ? -v : v; };
  std::map<std::pair<std::string, std::string>, std::size_t> vat_index;
  Totals& t = d.totals;
  int line_no = 0;
  for (const SourceItem& item : source.items) {
    Line l;
    l.line_no = ++line_no;
    l.description = item.description;
    l.unit = item.unit;
    l.quantity = signed_amount(item.quantity);
    l.unit_original_price = item.price;
    l.unit_discount = Decimal();
    l.unit_price = item.price;
    l.vat_rate = item.vat_rate;
    l.tax_indicator =
        item.tax_indicator.empty() ? default_tax_indicator(item.vat_rate, source.exemption_indicator, lists)
                                   : item.tax_indicator;
    const TaxIndicator* indicator = lists.tax_indicator(l.tax_indicator);
    if (const VatGroup* g = lists.vat_group_of_rate(item.vat_rate)) l.vat_group = g->code;
    const bool taxed = !indicator || indicator->impact == VatImpact::standard;
    l.unit_vat = taxed ? round_half_up((item.price * item.vat_rate).divided_by_100(), 4) : Decimal();
    l.total_original = signed_amount(item.base);
    l.total_price = signed_amount(item.base);
    l.total_vat = signed_amount(item.vat_amount);
    l.total_with_vat = signed_amount(item.total);

    t.net += l.total_original;
    t.net_after_discount += l.total_price;
    t.vat += l.total_vat;
    t.gross += l.total_with_vat;

    const auto key = std::make_pair(l.vat_group, l.tax_indicator);
    auto [it, added] = vat_index.emplace(key, d.vat_totals.size());
    if (added) {
      VatTotal v;
      v.tax_indicator = l.tax_indicator;
      v.vat_code = l.vat_group;
      v.percent = item.vat_rate;
      if (indicator) v.note = indicator->note;
      d.vat_totals.push_back(v);
    }
    VatTotal& v = d.vat_totals[it->second];
    v.taxable += l.total_price;
    v.vat += l.total_vat;
    v.total += l.total_with_vat;
    d.lines.push_back(std::move(l));
  }
  t.net = round_half_up(t.net, 2);
  t.net_after_discount = round_half_up(t.net_after_discount, 2);
  t.vat = round_half_up(t.vat, 2);
  t.gross = round_half_up(t.gross, 2);
  t.gross_rounded = round_half_up(t.gross, 0);
  t.final_amount = t.gross_rounded;
  return d;
}

Json payload_json(const Document& d) {
  Json document = Json::object();
  document.set("header", header_json(d));
  Json refs = Json::array();
  for (const Reference& r : d.references) {
    Json j = Json::object();
    j.set("docTypeRef", text(r.type_code));
    j.set("docNameRef", text(r.name));
    j.set("docDateRef", text(r.date));
    j.set("docNumberRef", text(r.number));
    refs.push(std::move(j));
  }
  document.set("docReferences", std::move(refs));
  document.set("seller", party_json("seller", d.seller));
  document.set("buyer", party_json("buyer", d.buyer));
  if (d.payment) document.set("docPayment", payment_json(*d.payment));
  Json lines = Json::array();
  for (const Line& l : d.lines) lines.push(line_json(l));
  document.set("docItems", std::move(lines));
  document.set("docTotals", totals_json(d));
  Json vat = Json::array();
  for (const VatTotal& v : d.vat_totals) vat.push(vat_total_json(v));
  document.set("vatTotals", std::move(vat));
  if (d.doc_type == "100") document.set("docAttributes", Json::array());

  Json payload = Json::object();
  payload.set("requestTimestamp", text(d.request_timestamp));
  payload.set("document", std::move(document));
  if (d.reason && d.storno == StornoKind::storno) {
    Json r = Json::object();
    r.set("voidCode", text(d.reason->code));
    r.set("voidReason", text(d.reason->text));
    r.set("voidComment", text(d.reason->comment));
    payload.set("voidReason", std::move(r));
  } else if (d.reason && d.storno == StornoKind::correction) {
    Json r = Json::object();
    r.set("correctionReasonCode", text(d.reason->code));
    r.set("correctionReason", text(d.reason->text));
    r.set("correctionReasonComment", text(d.reason->comment));
    payload.set("correctionReason", std::move(r));
  }
  return payload;
}

}  // namespace fakturi::efaktura
