#include "efaktura/from_invoice.h"

#include "core/company.h"
#include "core/document_kinds.h"
#include "efaktura/decimal_text.h"
#include "efaktura/validator.h"

#include <cctype>

namespace fakturi::efaktura {
namespace {

std::string value(const std::map<std::string, std::string>& settings, std::string_view key) {
  const auto it = settings.find(std::string(key));
  return it == settings.end() ? std::string() : std::string(strip_white_space(it->second));
}

bool has_digit(std::string_view s) {
  for (const char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

// A ЕДБ with the country's prefix ("МК4030..." or "MK4030...") as the bare ЕДБ.
std::string bare_tin(std::string tin) {
  for (const char* prefix : {"МК", "MK"}) {
    if (tin.starts_with(prefix)) tin.erase(0, std::string_view(prefix).size());
  }
  return std::string(strip_white_space(tin));
}

}  // namespace

EfakturaSettings efaktura_settings(const std::map<std::string, std::string>& settings) {
  EfakturaSettings s;
  s.enabled = value(settings, KEY_ENABLED) == "1";
  s.eujp_id = value(settings, KEY_EUJP_ID);
  s.certificate = value(settings, KEY_CERTIFICATE);
  if (const std::string g = value(settings, KEY_GATEWAY); !g.empty()) s.gateway = g;
  return s;
}

std::vector<std::pair<std::string, std::string>> settings_values(const EfakturaSettings& s) {
  return {{KEY_ENABLED, s.enabled ? "1" : "0"},
          {KEY_EUJP_ID, s.eujp_id},
          {KEY_CERTIFICATE, s.certificate},
          {KEY_GATEWAY, s.gateway}};
}

Address split_address(std::string_view text) {
  Address a;
  const std::string_view whole = strip_white_space(text);
  const std::size_t comma = whole.rfind(',');
  std::string_view street = whole;
  if (comma != std::string_view::npos) {
    street = strip_white_space(whole.substr(0, comma));
    std::string_view place = strip_white_space(whole.substr(comma + 1));
    std::size_t digits = 0;
    while (digits < place.size() && place[digits] >= '0' && place[digits] <= '9') ++digits;
    if (digits >= 4 && digits <= 5 && (digits == place.size() || place[digits] == ' ')) {
      a.postal_code = std::string(place.substr(0, digits));
      place = strip_white_space(place.substr(digits));
    }
    a.city = std::string(place);
  }
  const std::size_t space = street.rfind(' ');
  if (space != std::string_view::npos && has_digit(street.substr(space + 1))) {
    a.number = std::string(street.substr(space + 1));
    street = strip_white_space(street.substr(0, space));
  }
  a.street = std::string(street);
  return a;
}

Party seller_from_settings(const std::map<std::string, std::string>& settings) {
  const CompanyDetails company = company_details(settings);
  const auto trimmed = [](std::string_view text) { return std::string(strip_white_space(text)); };
  Party p;
  p.name = trimmed(company.name);
  p.tin = bare_tin(trimmed(company.tax_no));
  p.vat_number = value(settings, COMPANY_VAT_NUMBER_KEY);
  if (const std::string c = value(settings, COMPANY_COUNTRY_KEY); !c.empty() && c != "MK") {
    p.country_code = c;
    p.country_name.clear();
  }
  p.address = {value(settings, COMPANY_STREET_KEY), value(settings, COMPANY_STREET_NUMBER_KEY),
               value(settings, COMPANY_POSTAL_CODE_KEY), value(settings, COMPANY_CITY_KEY)};
  if (p.address.street.empty() && p.address.number.empty() && p.address.postal_code.empty() &&
      p.address.city.empty())
    p.address = split_address(trimmed(company.address));
  if (p.vat_number.empty() && company.vat_payer && !p.tin.empty()) p.vat_number = "МК" + p.tin;
  p.contact = trimmed(company.contact);
  return p;
}

Party buyer_party(const InvoiceRow& invoice, const std::optional<BuyerAddress>& kept) {
  Party p;
  p.name = invoice.customer_name;
  p.tin = bare_tin(invoice.customer_tax_no);
  const bool parts = kept && !(kept->street.empty() && kept->number.empty() &&
                               kept->postal_code.empty() && kept->city.empty());
  p.address = parts ? Address{kept->street, kept->number, kept->postal_code, kept->city}
                    : split_address(invoice.customer_address);
  if (kept) {
    p.vat_number = std::string(strip_white_space(kept->vat_number));
    const std::string country(strip_white_space(kept->country_code));
    if (!country.empty() && country != "MK") {
      // The authority's list of countries is not at hand: a country abroad
      // goes by its code, and its tax number is a foreign one.
      p.country_code = country;
      p.country_name.clear();
      p.foreign_tin = std::string(strip_white_space(invoice.customer_tax_no));
      p.tin.clear();
    }
  }
  return p;
}

std::string buyer_address_problem(const BuyerAddress& a) {
  struct Part {
    const std::string& value;
    const char* label;
    std::size_t longest;
  };
  const Part parts[] = {{a.street, "Улица", 80},
                        {a.number, "Број (адреса)", 20},
                        {a.postal_code, "Поштенски број", 10},
                        {a.city, "Град", 100},
                        {a.country_code, "Држава", 3},
                        {a.vat_number, "ДДВ број", 30}};
  for (const Part& part : parts) {
    const std::size_t n = character_count(part.value);
    if (n > part.longest)
      return "„Купувач — " + std::string(part.label) + "“ може да има најмногу " +
             std::to_string(part.longest) + " знаци, а има " + std::to_string(n) + ".";
  }
  return {};
}

SourceDocument source_from_invoice(const InvoiceRow& invoice, const std::vector<ItemRow>& items,
                                   const std::map<std::string, std::string>& settings,
                                   const std::optional<BuyerAddress>& buyer_address,
                                   const std::string& original_euid, const IssueRecord& issue,
                                   DocumentKind original_kind) {
  const bool voids_note =
      invoice.kind == DocumentKind::storno &&
      (original_kind == DocumentKind::credit_note || original_kind == DocumentKind::debit_note);
  const std::optional<int> code = einvoice_code(voids_note ? original_kind : invoice.kind);
  if (!code) throw InvalidInput(PROFORMA_NOT_SENT_MESSAGE);
  SourceDocument s;
  s.kind = *code;
  // A credit note and a cancellation are stored with the amounts they take
  // away negated; the document carries a credit note's amounts positive and
  // negates a storno's itself. A storno of a credit note is stored positive,
  // giving back what the note took.
  const bool stored_negative =
      invoice.kind == DocumentKind::credit_note ||
      (invoice.kind == DocumentKind::storno && original_kind != DocumentKind::credit_note);
  if (invoice.kind == DocumentKind::storno) {
    s.storno = StornoKind::storno;
    s.reason_code = invoice.reason_code;
    s.reason_comment = invoice.reason;
  }
  // A correction replaces the sent invoice it refers to, under a reason of
  // the correction list.
  if (is_correction(invoice.kind, invoice.reason_code) && invoice.refers_to) {
    s.storno = StornoKind::correction;
    s.reason_code = invoice.reason_code;
    s.reason_comment = invoice.reason;
  }
  if (refers_to_invoice(invoice.kind) || s.storno == StornoKind::correction) {
    s.original_euid = original_euid;
    s.original_date = invoice.reference_date;
    s.original_number = invoice.reference_number;
  }
  s.number = invoice.number;
  s.issue_date = invoice.issue_date;
  s.due_date = invoice.due_date;
  s.note = invoice.note;
  s.seller = seller_from_settings(settings);
  s.seller_vat_payer = issue.seller ? issue.seller->vat_payer : company_details(settings).vat_payer;
  s.buyer = buyer_party(invoice, buyer_address);
  s.supply_date = issue.details.supply_date;
  s.exemption_indicator = issue.details.exemption_code;
  const auto amount = [stored_negative](const std::string& text) {
    const Decimal value = parse_decimal(text);
    return stored_negative ? -value : value;
  };
  for (const ItemRow& row : items) {
    s.items.push_back({row.description, row.unit, amount(row.quantity), parse_decimal(row.price),
                       parse_decimal(row.vat_rate), amount(row.base), amount(row.vat_amount),
                       amount(row.total), row.tax_indicator});
  }
  return s;
}

}  // namespace fakturi::efaktura
