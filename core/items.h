// The rule of an invoice item: reading what the user typed, its base, VAT
// amount and total, and the three sums of an invoice. The form, the
// benchmarks and the sample-data generator all compute through these.
#pragma once

#include "core/amounts.h"

#include <string>
#include <string_view>
#include <vector>

namespace fakturi {

// One item of an invoice, as values.
struct Item {
  std::string description;  // surrounding white space removed; never empty
  std::string unit;         // surrounding white space removed; may be empty
  Decimal quantity;         // as typed, digits kept, greater than zero
  Decimal price;            // rounded to 0.01
  Decimal vat_rate;         // in its shortest form (18,0 -> 18, 5.50 -> 5.5, 1e1 -> 10)
  Decimal base;             // money(quantity × the price as typed)
  Decimal vat_amount;       // money(base × vat_rate / 100)
  Decimal total;            // base + vat_amount, exact
};

// The three sums of an invoice, exact and not rounded again.
struct InvoiceSums {
  Decimal subtotal;     // sum of the bases
  Decimal vat_total;    // sum of the VAT amounts
  Decimal grand_total;  // sum of the totals
};

// Reads one item as typed (numbers as by parse_typed_number) and computes its amounts; the
// rate is kept in its shortest form, a zero typed with a sign as 0.
// Throws InvalidInput when the description is empty, a number does not read
// or is not finite, the quantity is not above zero, the price or rate is
// below zero, or the price, base or VAT amount reaches 10^26.
Item make_item(std::string_view description, std::string_view unit, std::string_view quantity,
               std::string_view price, std::string_view vat_rate);

// The sums of `items`, each starting from zero; all zero for no items.
InvoiceSums invoice_sums(const std::vector<Item>& items);

// Throws InvalidInput when adding `item` to an invoice with `sums` would bring
// its grand total to 10^26 or more, where the amounts could no longer be shown.
void check_fits(const InvoiceSums& sums, const Item& item);

}  // namespace fakturi
