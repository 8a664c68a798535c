#include "core/items.h"

#include <utility>

namespace fakturi {
namespace {

// An invoice whose grand total reaches this could no longer be rounded or shown.
const Decimal TOTAL_LIMIT{false, 1, 26};

// A number the user typed; refuses texts that do not read and non-finite values.
Decimal typed_number(std::string_view text, const char* what) {
  Decimal value = parse_typed_number(text);
  if (!value.is_finite()) throw InvalidInput(std::string(what) + " is not a finite number");
  return value;
}

}  // namespace

Item make_item(std::string_view description, std::string_view unit, std::string_view quantity,
               std::string_view price, std::string_view vat_rate) {
  Item item;
  item.quantity = typed_number(quantity, "the quantity");
  const Decimal typed_price = typed_number(price, "the price");
  // One rate, one text: 18,0 and 18 are both kept as 18, so that the reports
  // and the completion of later items see one rate, and -0 is the zero rate.
  item.vat_rate = shortest(typed_number(vat_rate, "the VAT rate"));
  const std::string_view text = strip_white_space(description);
  if (text.empty()) throw InvalidInput("the description is empty");
  const Decimal zero;
  if (!(item.quantity > zero)) throw InvalidInput("the quantity is not above zero");
  if (typed_price < zero) throw InvalidInput("the price is below zero");
  if (item.vat_rate < zero) throw InvalidInput("the VAT rate is below zero");

  item.description = text;
  item.unit = strip_white_space(unit);
  item.price = money(typed_price);
  // The base comes from the price as typed, not the rounded one the row shows.
  item.base = money(item.quantity * typed_price);
  // base × rate first, then the quotient by 100, each rounded to 28 digits at most once.
  item.vat_amount = money((item.base * item.vat_rate).divided_by_100());
  item.total = item.base + item.vat_amount;
  return item;
}

InvoiceSums invoice_sums(const std::vector<Item>& items) {
  InvoiceSums sums;
  for (const Item& item : items) {
    sums.subtotal += item.base;
    sums.vat_total += item.vat_amount;
    sums.grand_total += item.total;
  }
  return sums;
}

void check_fits(const InvoiceSums& sums, const Item& item) {
  if (!(sums.grand_total + item.total < TOTAL_LIMIT)) {
    throw InvalidInput("the invoice total would reach 10^26");
  }
}

}  // namespace fakturi
