#include "core/items.h"
#include "core/store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fakturi {
namespace {

struct Typed {
  std::string description;
  std::string unit;
  std::string quantity;
  std::string price;
  std::string vat_rate;
};

Item make(const Typed& t) {
  return make_item(t.description, t.unit, t.quantity, t.price, t.vat_rate);
}

struct Computed {
  Typed typed;
  ItemValues values;  // as item_values gives them
};

TEST(MakeItem, ComputesTheStoredTextsOfAnItem) {
  const std::vector<Computed> cases = {
      // The base comes from the typed price (3 × 0.335 = 1.005), not the shown one (1.02).
      {{"Хартија", "пар.", "3", "0,335", "18"},
       {"Хартија", "пар.", "3", "0.34", "18", "1.01", "0.18", "1.19"}},
      // Surrounding white space, a no-break space among it, is dropped; the unit may be empty.
      {{" \u00a0Услуга\t", "  ", "1", "100", "18"},
       {"Услуга", "", "1", "100.00", "18", "100.00", "18.00", "118.00"}},
      // Quantities keep their digits as typed.
      {{"Кафе", "kg", "1,50", "10", "18"},
       {"Кафе", "kg", "1.50", "10.00", "18", "15.00", "2.70", "17.70"}},
      {{"Вода", "л", "1 000", "0,5", "5"},
       {"Вода", "л", "1000", "0.50", "5", "500.00", "25.00", "525.00"}},
      {{"Превоз", "", "1e2", "2", "10"},
       {"Превоз", "", "1E+2", "2.00", "10", "200.00", "20.00", "220.00"}},
      // A zero price and a zero rate are accepted; a rate above 100 too.
      {{"Подарок", "пар.", "2", "0", "18"},
       {"Подарок", "пар.", "2", "0.00", "18", "0.00", "0.00", "0.00"}},
      {{"Книга", "пар.", "1", "250", "0"},
       {"Книга", "пар.", "1", "250.00", "0", "250.00", "0.00", "250.00"}},
      {{"Акциза", "", "1", "200", "150"},
       {"Акциза", "", "1", "200.00", "150", "200.00", "300.00", "500.00"}},
      // A zero rate typed with a sign is the zero rate: no "-0" group of its own.
      {{"Книга", "пар.", "1", "250", "-0"},
       {"Книга", "пар.", "1", "250.00", "0", "250.00", "0.00", "250.00"}},
      {{"Книга", "пар.", "1", "250", "-0,0"},
       {"Книга", "пар.", "1", "250.00", "0", "250.00", "0.00", "250.00"}},
      // A price typed as -0 is a zero price.
      {{"Мостра", "пар.", "1", "-0", "18"},
       {"Мостра", "пар.", "1", "0.00", "18", "0.00", "0.00", "0.00"}},
  };
  for (const Computed& c : cases) {
    SCOPED_TRACE(c.typed.description + " " + c.typed.quantity + " × " + c.typed.price + " @ " +
                 c.typed.vat_rate);
    EXPECT_EQ(item_values(make(c.typed)), c.values);
  }
}

// Regression: "18,0" was stored as 18.0 and "1e1" as 1E+1, so one rate made
// several rows in the reports and completion carried 18.0 forward. A rate is
// stored in its shortest plain form; the amounts are those of the typed rate.
TEST(MakeItem, StoresTheRateInItsShortestPlainForm) {
  const std::vector<std::pair<const char*, const char*>> rates = {
      {"18,0", "18"}, {"18.00", "18"},       {"18", "18"},         {"5.50", "5.5"},
      {"5,5", "5.5"}, {"1e1", "10"},         {"1E+1", "10"},       {"0.0", "0"},
      {"-0.00", "0"}, {"1e-7", "0.0000001"}, {"120.500", "120.5"}, {"0,05", "0.05"},
  };
  for (const auto& [typed, stored] : rates) {
    SCOPED_TRACE(typed);
    const Item item = make_item("Услуга", "", "1", "1000", typed);
    EXPECT_EQ(item_values(item).vat_rate, stored);
    EXPECT_EQ(item.vat_amount,
              money((parse_typed_number("1000") * parse_typed_number(typed)).divided_by_100()));
  }
}

// base × rate is rounded to 28 digits once and then divided by 100; dividing
// the rate first rounds a rate of more than 28 digits on its own and gives
// 10800000000000000000000000.04 here.
TEST(MakeItem, MultipliesBaseByRateBeforeDividingBy100) {
  const Item item = make_item("Опрема", "", "1", "60000000000000000000000000.25",
                              "18.0000000000000000000000000009");
  EXPECT_EQ(item.base.to_string(), "60000000000000000000000000.25");
  EXPECT_EQ(item.vat_amount.to_string(), "10800000000000000000000000.05");
  EXPECT_EQ(item.total.to_string(), "70800000000000000000000000.30");
}

TEST(MakeItem, RefusesWhatIsNoItem) {
  const std::vector<Typed> refused = {
      {"", "пар.", "1", "10", "18"},
      {" \t\u00a0", "пар.", "1", "10", "18"},
      {"Опис", "пар.", "", "10", "18"},
      {"Опис", "пар.", "1", "", "18"},
      {"Опис", "пар.", "1", "10", ""},
      {"Опис", "пар.", "еден", "10", "18"},
      {"Опис", "пар.", "1", "1,000.50", "18"},
      {"Опис", "пар.", "0", "10", "18"},
      {"Опис", "пар.", "-0", "10", "18"},
      {"Опис", "пар.", "-1", "10", "18"},
      {"Опис", "пар.", "1", "-0.01", "18"},
      {"Опис", "пар.", "1", "10", "-1"},
      {"Опис", "пар.", "inf", "10", "18"},
      {"Опис", "пар.", "1", "-Infinity", "18"},
      {"Опис", "пар.", "1", "10", "nan"},
      {"Опис", "пар.", "1", "10", "Infinity"},
      // Amounts of 10^26 or more cannot be rounded: the price, the base, the VAT amount.
      {"Опис", "пар.", "1", "100000000000000000000000000", "0"},
      {"Опис", "пар.", "1", "99999999999999999999999999.995", "0"},
      {"Опис", "пар.", "2", "50000000000000000000000000", "0"},
      {"Опис", "пар.", "1", "90000000000000000000000000", "200"},
  };
  for (const Typed& t : refused) {
    SCOPED_TRACE("\"" + t.description + "\" " + t.quantity + " × " + t.price + " @ " + t.vat_rate);
    EXPECT_THROW(make(t), InvalidInput);
  }
  // Just below the limit everything still rounds.
  const Item largest = make_item("Опис", "", "1", "99999999999999999999999999.99", "0");
  EXPECT_EQ(largest.total.to_string(), "99999999999999999999999999.99");
}

TEST(InvoiceSums, AddsTheRoundedAmountsExactly) {
  EXPECT_EQ(invoice_sums({}).grand_total, Decimal());
  const std::vector<Item> items = {make_item("А", "", "3", "0,335", "18"),
                                   make_item("Б", "", "1", "1000", "5"),
                                   make_item("В", "", "2", "117.25", "0")};
  const InvoiceSums sums = invoice_sums(items);
  EXPECT_EQ(sums.subtotal.to_string(), "1235.51");
  EXPECT_EQ(sums.vat_total.to_string(), "50.18");
  EXPECT_EQ(sums.grand_total.to_string(), "1285.69");
}

TEST(ItemFromRow, ReadsTheStoredTextsBackUnchanged) {
  const Item typed = make_item("Кафе", "kg", "1,50", "10,005", "18.0");
  ItemRow row;
  const ItemValues values = item_values(typed);
  row.description = values.description;
  row.unit = values.unit;
  row.quantity = values.quantity;
  row.price = values.price;
  row.vat_rate = values.vat_rate;
  row.base = values.base;
  row.vat_amount = values.vat_amount;
  row.total = values.total;
  EXPECT_EQ(item_values(item_from_row(row)), values);

  // Stored texts are taken as they are, never recomputed.
  row.vat_amount = "99.99";
  EXPECT_EQ(item_from_row(row).vat_amount.to_string(), "99.99");
  row.total = "много";
  EXPECT_THROW(item_from_row(row), InvalidInput);
}

TEST(CheckFits, RefusesAnItemThatBringsTheTotalTo10Pow26) {
  const Item half = make_item("Опис", "", "1", "50000000000000000000000000", "0");
  const InvoiceSums one_half = invoice_sums({half});
  const Item rest = make_item("Опис", "", "1", "49999999999999999999999999.99", "0");
  EXPECT_NO_THROW(check_fits(one_half, rest));
  EXPECT_THROW(check_fits(one_half, half), InvalidInput);
  EXPECT_THROW(check_fits(invoice_sums({half, rest}), make_item("Опис", "", "1", "0.01", "0")),
               InvalidInput);
  EXPECT_NO_THROW(check_fits(invoice_sums({}), rest));
}

}  // namespace
}  // namespace fakturi
