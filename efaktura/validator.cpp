#include "efaktura/validator.h"

#include "core/dates.h"
#include "efaktura/decimal_text.h"

#include <map>
#include <utility>

namespace fakturi::efaktura {
namespace {

bool is_storage_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  try {
    return date_to_storage(text) == text;
  } catch (const InvalidInput&) {
    return false;
  }
}

bool is_uuid(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

bool within_tolerance(const Decimal& a, const Decimal& b) { return magnitude(a - b) <= TOLERANCE; }

std::string shown(const Decimal& value) {
  try {
    return json_number(value);
  } catch (const InvalidInput&) {
    return value.to_string();
  }
}

class Checker {
 public:
  Checker(const CodeLists& lists, std::vector<Problem>& out) : lists_(lists), out_(out) {}

  void add(std::string where, std::string message) { out_.push_back({std::move(where), std::move(message)}); }

  // A text that must be there (when `required`) and may be at most `longest` characters.
  void text(const std::string& where, const std::string& label, const std::string& value, std::size_t longest,
            bool required) {
    if (value.empty()) {
      if (required) add(where, "„" + label + "“ е задолжително поле.");
      return;
    }
    const std::size_t n = character_count(value);
    if (n > longest)
      add(where, "„" + label + "“ може да има најмногу " + std::to_string(longest) + " знаци, а има " +
                     std::to_string(n) + ".");
  }

  // A date that must be there (when `required`), real, and not after `latest`
  // where one is given.
  void date(const std::string& where, const std::string& label, const std::string& value, bool required,
            const std::string& latest = {}) {
    if (value.empty()) {
      if (required) add(where, "„" + label + "“ е задолжително поле.");
      return;
    }
    if (!is_storage_date(value)) {
      add(where, "„" + label + "“ не е исправен датум.");
      return;
    }
    if (!latest.empty() && is_storage_date(latest) && value > latest)
      add(where, "„" + label + "“ (" + date_to_display(value) + ") не смее да биде по датумот на документот (" +
                     date_to_display(latest) + ").");
  }

  // A number of at most `places` decimals.
  bool places(const std::string& where, const std::string& label, const Decimal& value, int most) {
    if (!value.is_finite()) {
      add(where, "„" + label + "“ не е број.");
      return false;
    }
    if (decimal_places(value) > most) {
      add(where, "„" + label + "“ може да има најмногу " + std::to_string(most) + " децимали, а е " + shown(value) +
                     ".");
      return false;
    }
    return true;
  }

  void figure(const std::string& where, const std::string& label, const Decimal& stated, const Decimal& computed) {
    if (!stated.is_finite() || !computed.is_finite()) return;
    if (!within_tolerance(stated, computed))
      add(where, "„" + label + "“ е " + shown(stated) + ", а според пресметката на е-Фактура треба да биде " +
                     shown(computed) + ".");
  }

  void code(const std::string& where, const std::string& label, const std::string& value, bool known,
            bool required = true) {
    if (value.empty()) {
      if (required) add(where, "„" + label + "“ е задолжително поле.");
      return;
    }
    if (!known) add(where, "„" + label + "“: кодот „" + value + "“ не е во листата на е-Фактура.");
  }

  const CodeLists& lists() const { return lists_; }

 private:
  const CodeLists& lists_;
  std::vector<Problem>& out_;
};

void check_party(Checker& c, const std::string& prefix, const std::string& who, const Party& p, bool seller) {
  const std::string at = prefix + ".";
  c.text(at + prefix + "CCode", who + " — Држава (код)", p.country_code, 3, true);
  if (!p.country_code.empty()) {
    bool latin = true;
    for (const char ch : p.country_code) latin = latin && ch >= 'A' && ch <= 'Z';
    if (!latin || p.country_code.size() != 2)
      c.add(at + prefix + "CCode", "„" + who + " — Држава (код)“ треба да е код од две латинични големи букви (MK).");
  }
  c.text(at + prefix + "CName", who + " — Држава", p.country_name, 50, true);
  // A buyer abroad has a foreign number instead of an ЕДБ.
  const bool tin_required = seller || p.foreign_tin.empty();
  c.text(at + prefix + "Tin", who + " — ЕДБ", p.tin, 30, tin_required);
  c.text(at + prefix + "ForeignTin", who + " — Странски даночен број", p.foreign_tin, 30, false);
  c.text(at + prefix + "VatNumber", who + " — ДДВ број", p.vat_number, 30, false);
  c.text(at + prefix + "Name", who + " — Назив", p.name, 150, true);
  const std::string addr = at + prefix + "Address.";
  c.text(addr + "streetAddress", who + " — Улица", p.address.street, 80, true);
  c.text(addr + "streetNumber", who + " — Број (адреса)", p.address.number, 20, true);
  c.text(addr + "postalCode", who + " — Поштенски број", p.address.postal_code, 10, true);
  c.text(addr + "city", who + " — Град", p.address.city, 100, true);
  c.text(at + prefix + "Contact", who + " — Контакт", p.contact, 200, false);
  c.text(at + prefix + "Email", who + " — Е-пошта", p.email, 60, false);
}

void check_header(Checker& c, const Document& d, const DocumentType* type) {
  c.code("header.docType", "Вид на документ", d.doc_type, type != nullptr);
  if (type && d.doc_type_name != type->name)
    c.add("header.docTypeName", "„Назив на видот на документ“ треба да биде „" + type->name + "“.");
  c.date("header.docDate", "Датум", d.date, true);
  c.date("header.docDeliveryDate", "Датум на испорака", d.delivery_date, false, d.date);
  c.date("header.docTurnoverDate", "Датум на промет", d.turnover_date, type && type->turnover_date_required, d.date);
  c.text("header.docNumber", "Број", d.number, 30, true);
  // The id is the number unless a kind allows it fewer characters.
  const std::size_t id_max = type ? type->doc_id_max : 30;
  if (d.id != d.number || id_max < 30) c.text("header.docId", "Број", d.id, id_max, true);
  c.text("header.docNotes", "Забелешка", d.notes, 300, false);
}

void check_references(Checker& c, const Document& d, const DocumentType* type) {
  if (type && type->references_required && d.references.empty())
    c.add("docReferences", "„" + type->name + "“ мора да се повика на документот на кој се однесува.");
  bool has_st = false, has_kr = false;
  for (std::size_t i = 0; i < d.references.size(); ++i) {
    const Reference& r = d.references[i];
    const std::string at = "docReferences[" + std::to_string(i) + "].";
    const std::string who = "Поврзан документ " + std::to_string(i + 1);
    const CodedText* known = CodeLists::find(c.lists().reference_types, r.type_code);
    c.code(at + "docTypeRef", who + " — Вид", r.type_code, known != nullptr);
    if (known && r.name != known->text)
      c.add(at + "docNameRef", "„" + who + " — Назив“ треба да биде „" + known->text + "“.");
    c.date(at + "docDateRef", who + " — Датум", r.date, true, d.date);
    c.text(at + "docNumberRef", who + " — Број", r.number, 36, true);
    if (r.type_code == "ST" || r.type_code == "KR") {
      (r.type_code == "ST" ? has_st : has_kr) = true;
      if (!r.number.empty() && !is_uuid(r.number))
        c.add(at + "docNumberRef", "„" + who + " — Број“ треба да е EUID на документот од е-Фактура.");
    }
  }
  if (d.storno == StornoKind::storno && !has_st)
    c.add("docReferences", "Сторното мора да се повика на EUID на документот што го сторнира.");
  if (d.storno == StornoKind::correction && !has_kr)
    c.add("docReferences", "Корекцијата мора да се повика на EUID на документот што го корегира.");
  if (d.storno == StornoKind::ordinary && (has_st || has_kr))
    c.add("docReferences", "Повикување за сторно или корекција има само сторно или корекција.");
}

void check_reason(Checker& c, const Document& d) {
  if (d.storno == StornoKind::ordinary) return;
  const bool storno = d.storno == StornoKind::storno;
  const std::string at = storno ? "voidReason." : "correctionReason.";
  const std::string label = storno ? "Причина за сторно" : "Причина за корекција";
  if (!d.reason) {
    c.add(at + (storno ? "voidCode" : "correctionReasonCode"), "„" + label + "“ е задолжително поле.");
    return;
  }
  const CodedText* known = CodeLists::find(storno ? c.lists().void_reasons : c.lists().correction_reasons, d.reason->code);
  c.code(at + (storno ? "voidCode" : "correctionReasonCode"), label, d.reason->code, known != nullptr);
  if (known && d.reason->text != known->text)
    c.add(at + (storno ? "voidReason" : "correctionReason"), "„" + label + "“ треба да гласи „" + known->text + "“.");
  if (known && known->comment_required && d.reason->comment.empty())
    c.add(at + (storno ? "voidComment" : "correctionReasonComment"),
          "За причината „" + known->text + "“ внесете објаснување.");
}

void check_payment(Checker& c, const Document& d, const DocumentType* type) {
  if (type && !type->has_payment) {
    if (d.payment) c.add("docPayment", "„" + type->name + "“ не носи податоци за плаќање.");
    return;
  }
  if (!d.payment) {
    if (type && type->payment_type_required) c.add("docPayment", "„Начин на плаќање“ е задолжително поле.");
    return;
  }
  const Payment& p = *d.payment;
  const CodedText* known = CodeLists::find(c.lists().payment_types, p.type_code);
  c.code("docPayment.docPaymentTypeCode", "Начин на плаќање", p.type_code, known != nullptr,
         type && type->payment_type_required);
  if (known && p.type_description != known->text)
    c.add("docPayment.docPaymentTypeDesc", "„Начин на плаќање“ треба да гласи „" + known->text + "“.");
  if (!known && !p.type_description.empty() && p.type_code.empty())
    c.add("docPayment.docPaymentTypeDesc", "Опис на плаќањето без код на начинот на плаќање.");
  c.text("docPayment.docPaymentTypeDesc", "Начин на плаќање", p.type_description, 40, false);
  if (p.due_days && (*p.due_days < 0 || *p.due_days > 9999))
    c.add("docPayment.docPaymentTypeDueDays", "„Рок (денови)“ треба да е меѓу 0 и 9999.");
  c.date("docPayment.docPaymentTypeDueDate", "Рок", p.due_date, false);
  if (!p.due_date.empty() && is_storage_date(p.due_date) && is_storage_date(d.date) && p.due_date < d.date)
    c.add("docPayment.docPaymentTypeDueDate", "„Рок“ не смее да биде пред датумот на документот.");
  c.text("docPayment.docPaymentTerms", "Услови на плаќање", p.terms, 200, false);
  c.text("docPayment.docPaymentNote", "Забелешка за плаќањето", p.note, 100, false);
  bool currency = p.currency.size() == 3;
  for (const char ch : p.currency) currency = currency && ch >= 'A' && ch <= 'Z';
  if (!currency) c.add("docPayment.docCurrency", "„Валута“ треба да е код од три букви (MKD).");
}

}  // namespace

std::size_t character_count(std::string_view text) {
  std::size_t n = 0;
  for (const char ch : text)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

LineFigures line_figures(const Decimal& quantity, const Decimal& unit_original, const Decimal& unit_discount,
                         const Decimal& rate, bool taxed) {
  LineFigures f;
  f.unit_price = unit_original - unit_discount;
  f.unit_vat = taxed ? round_half_up((f.unit_price * rate).divided_by_100(), 4) : Decimal();
  f.total_original = quantity * unit_original;
  f.total_discount = quantity * unit_discount;
  f.total_price = quantity * f.unit_price;
  f.total_vat = quantity * f.unit_vat;
  f.total_with_vat = f.total_price + f.total_vat;
  return f;
}

TotalFigures total_figures(const std::vector<LineFigures>& lines, const Decimal& advance, const Decimal& increase,
                           const Decimal& decrease) {
  TotalFigures t;
  for (const LineFigures& l : lines) {
    t.net += l.total_original;
    t.discount += l.total_discount;
    t.net_after_discount += l.total_price;
    t.vat += l.total_vat;
    t.gross += l.total_with_vat;
  }
  t.net = round_half_up(t.net, 2);
  t.discount = round_half_up(t.discount, 2);
  t.net_after_discount = round_half_up(t.net_after_discount, 2);
  t.vat = round_half_up(t.vat, 2);
  t.gross = round_half_up(t.gross, 2);
  t.gross_rounded = round_half_up(t.gross, 0);
  t.final_amount = t.gross_rounded - advance + increase;
  t.final_amount -= decrease;
  return t;
}

std::vector<Problem> validate(const Document& d, const CodeLists& lists) {
  std::vector<Problem> out;
  Checker c(lists, out);
  const DocumentType* type = lists.document_type(d.doc_type);

  c.text("requestTimestamp", "Време на барањето", d.request_timestamp, 19, true);
  check_header(c, d, type);
  check_references(c, d, type);
  check_reason(c, d);
  check_party(c, "seller", "Продавач", d.seller, true);
  check_party(c, "buyer", "Купувач", d.buyer, false);
  check_payment(c, d, type);

  if (d.lines.empty()) c.add("docItems", "Документот мора да има барем една ставка.");
  std::vector<LineFigures> figures;
  bool arithmetic = true;  // every number is there to recompute the totals
  std::map<std::pair<std::string, std::string>, VatTotal> expected_vat;
  std::vector<std::pair<std::string, std::string>> vat_order;
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const Line& l = d.lines[i];
    const std::string at = "docItems[" + std::to_string(i) + "].";
    const std::string who = "Ставка " + std::to_string(i + 1) + " — ";
    if (l.line_no != static_cast<int>(i + 1))
      c.add(at + "docItemLineNo", "Ставките треба да се нумерирани по ред од 1.");
    c.text(at + "docItemDesc", who + "Артикл / услуга", l.description, 300, true);
    c.text(at + "docItemMUnit", who + "Ед. мера", l.unit, 10, type && type->unit_required);

    bool numbers = c.places(at + "docItemQty", who + "Количина", l.quantity, 4);
    numbers = c.places(at + "docItemUnitOriginalPriceWoVat", who + "Цена без ДДВ", l.unit_original_price, 4) && numbers;
    numbers = c.places(at + "docItemUnitDiscountAmount", who + "Попуст по единица", l.unit_discount, 4) && numbers;
    numbers = c.places(at + "docItemUnitPriceWoVat", who + "Цена без ДДВ по попуст", l.unit_price, 4) && numbers;
    numbers = c.places(at + "docItemUnitVat", who + "ДДВ по единица", l.unit_vat, 4) && numbers;
    numbers = c.places(at + "docItemVat", who + "ДДВ %", l.vat_rate, 2) && numbers;
    numbers = c.places(at + "docItemTotalOriginalPriceWoVat", who + "Основа", l.total_original, 4) && numbers;
    numbers = c.places(at + "docItemTotalPriceWoVat", who + "Основа", l.total_price, 4) && numbers;
    numbers = c.places(at + "docItemTotalVat", who + "ДДВ износ", l.total_vat, 4) && numbers;
    numbers = c.places(at + "docItemTotalPriceWVat", who + "Вкупно", l.total_with_vat, 4) && numbers;
    if (!numbers) {
      arithmetic = false;
      continue;
    }

    if (l.quantity.is_zero()) {
      c.add(at + "docItemQty", "„" + who + "Количина“ не смее да биде нула.");
    } else if (d.storno == StornoKind::storno && !l.quantity.is_negative()) {
      c.add(at + "docItemQty", "„" + who + "Количина“ во сторно е негативна.");
    } else if (d.storno != StornoKind::storno && l.quantity.is_negative()) {
      c.add(at + "docItemQty", "„" + who + "Количина“ смее да биде негативна само во сторно.");
    }
    if (l.unit_original_price.is_negative() || l.unit_discount.is_negative() || l.unit_price.is_negative())
      c.add(at + "docItemUnitPriceWoVat", "„" + who + "Цена без ДДВ“ не смее да биде негативна.");

    const VatGroup* group = lists.vat_group(l.vat_group);
    if (l.vat_group.empty()) {
      c.add(at + "docItemVat", "„" + who + "ДДВ %“ (" + shown(l.vat_rate) + ") не е стапка на ДДВ што ја знае е-Фактура.");
    } else {
      c.code(at + "docItemVatGroup", who + "ДДВ група", l.vat_group, group != nullptr);
    }
    if (group && !(group->rate == l.vat_rate))
      c.add(at + "docItemVat", "„" + who + "ДДВ %“ (" + shown(l.vat_rate) + ") не е стапката на групата " +
                                   group->code + " (" + shown(group->rate) + ").");
    const TaxIndicator* indicator = lists.tax_indicator(l.tax_indicator);
    // A rate of no group gets no indicator of its own; its rate is the problem.
    if (!l.tax_indicator.empty() || !l.vat_group.empty())
      c.code(at + "docItemTaxIndicator", who + "Даночен индикатор", l.tax_indicator, indicator != nullptr);
    if (indicator && group && !indicator->group.empty() && indicator->group != group->code)
      c.add(at + "docItemTaxIndicator", "„" + who + "Даночен индикатор“ " + indicator->code + " не одговара на групата " +
                                            group->code + ".");
    if (indicator && indicator->impact == VatImpact::margin)
      c.add(at + "docItemTaxIndicator", "„" + who + "Даночен индикатор“ " + indicator->code +
                                            ": маргиналната шема програмата сè уште не ја пресметува.");

    const bool taxed = !indicator || indicator->impact == VatImpact::standard;
    const LineFigures f = line_figures(l.quantity, l.unit_original_price, l.unit_discount, l.vat_rate, taxed);
    c.figure(at + "docItemUnitPriceWoVat", who + "Цена без ДДВ по попуст", l.unit_price, f.unit_price);
    c.figure(at + "docItemUnitVat", who + "ДДВ по единица", l.unit_vat, f.unit_vat);
    c.figure(at + "docItemTotalOriginalPriceWoVat", who + "Основа пред попуст", l.total_original, f.total_original);
    c.figure(at + "docItemTotalPriceWoVat", who + "Основа", l.total_price, f.total_price);
    c.figure(at + "docItemTotalVat", who + "ДДВ износ", l.total_vat, f.total_vat);
    c.figure(at + "docItemTotalPriceWVat", who + "Вкупно", l.total_with_vat, f.total_with_vat);
    figures.push_back(f);

    const auto key = std::make_pair(l.vat_group, l.tax_indicator);
    auto [it, added] = expected_vat.emplace(key, VatTotal{});
    if (added) {
      vat_order.push_back(key);
      it->second.percent = l.vat_rate;
      if (indicator) it->second.note = indicator->note;
    }
    it->second.taxable += f.total_price;
    it->second.vat += f.total_vat;
    it->second.total += f.total_with_vat;
  }

  const Totals& t = d.totals;
  bool totals_ok = c.places("docTotals.docNetAmount", "Основа (вкупно)", t.net, 2);
  totals_ok = c.places("docTotals.docDiscountAmount", "Попуст (вкупно)", t.discount, 2) && totals_ok;
  totals_ok = c.places("docTotals.docNetAmountDisc", "Основа по попуст (вкупно)", t.net_after_discount, 2) && totals_ok;
  totals_ok = c.places("docTotals.docVatAmount", "ДДВ (вкупно)", t.vat, 2) && totals_ok;
  totals_ok = c.places("docTotals.docGrossAmount", "Вкупно", t.gross, 2) && totals_ok;
  const bool denars = !d.payment || d.payment->currency == "MKD";
  totals_ok = c.places("docTotals.docGrossAmountR", "Вкупно за плаќање", t.gross_rounded, denars ? 0 : 2) && totals_ok;
  totals_ok = c.places("docTotals.docFinalAmount", "Износ за плаќање", t.final_amount, denars ? 0 : 2) && totals_ok;
  if (arithmetic && totals_ok) {
    const TotalFigures f = total_figures(figures, t.advance, t.increase, t.decrease);
    c.figure("docTotals.docNetAmount", "Основа (вкупно)", t.net, f.net);
    c.figure("docTotals.docDiscountAmount", "Попуст (вкупно)", t.discount, f.discount);
    c.figure("docTotals.docNetAmountDisc", "Основа по попуст (вкупно)", t.net_after_discount, f.net_after_discount);
    c.figure("docTotals.docVatAmount", "ДДВ (вкупно)", t.vat, f.vat);
    c.figure("docTotals.docGrossAmount", "Вкупно", t.gross, f.gross);
    c.figure("docTotals.docGrossAmountR", "Вкупно за плаќање", t.gross_rounded, f.gross_rounded);
    c.figure("docTotals.docFinalAmount", "Износ за плаќање", t.final_amount, f.final_amount);

    std::map<std::pair<std::string, std::string>, bool> seen;
    for (std::size_t i = 0; i < d.vat_totals.size(); ++i) {
      const VatTotal& v = d.vat_totals[i];
      const std::string at = "vatTotals[" + std::to_string(i) + "].";
      const std::string who = "ДДВ по " + v.vat_code + " / " + v.tax_indicator + " — ";
      const auto key = std::make_pair(v.vat_code, v.tax_indicator);
      const auto it = expected_vat.find(key);
      if (it == expected_vat.end()) {
        c.add(at + "vatTaxIndicator", "Збирот на ДДВ по " + v.vat_code + " / " + v.tax_indicator +
                                          " нема ниту една ставка.");
        continue;
      }
      if (seen[key]) c.add(at + "vatTaxIndicator", "Збирот на ДДВ по " + v.vat_code + " / " + v.tax_indicator +
                                                       " е наведен двапати.");
      seen[key] = true;
      const VatTotal& e = it->second;
      if (!(v.percent == e.percent))
        c.add(at + "vatPercent", "„" + who + "Стапка“ треба да биде " + shown(e.percent) + ".");
      if (v.note != e.note)
        c.add(at + "vatTaxIndicatorNote",
              e.note.empty() ? "„" + who + "Напомена“ за овој индикатор не се наведува."
                             : "„" + who + "Напомена“ треба да гласи „" + e.note + "“.");
      bool ok = c.places(at + "vatTaxableAmount", who + "Основа", v.taxable, 2);
      ok = c.places(at + "vatAmount", who + "ДДВ", v.vat, 2) && ok;
      ok = c.places(at + "vatTotalAmount", who + "Вкупно", v.total, 2) && ok;
      if (!ok) continue;
      c.figure(at + "vatTaxableAmount", who + "Основа", v.taxable, round_half_up(e.taxable, 2));
      c.figure(at + "vatAmount", who + "ДДВ", v.vat, round_half_up(e.vat, 2));
      c.figure(at + "vatTotalAmount", who + "Вкупно", v.total, round_half_up(e.total, 2));
    }
    for (const auto& key : vat_order)
      if (!seen[key]) c.add("vatTotals", "Недостасува збирот на ДДВ по " + key.first + " / " + key.second + ".");
  }
  return out;
}

}  // namespace fakturi::efaktura
