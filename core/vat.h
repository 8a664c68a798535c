// The VAT breakdown by rate, shared by the invoice's page, the reports of a
// period and their exports, so that all of them group and list rates alike.
#pragma once

#include "core/amounts.h"
#include "core/items.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakturi {

// True when the breakdown row of rate value `a` comes before that of `b`:
// smaller values first; a not-a-number rate (never stored) last. A strict weak
// order meant for std::stable_sort, so that rates of equal value (18 and 18.0)
// keep the order in which they were first met.
bool breakdown_before(const Decimal& a, const Decimal& b);

// The text of the breakdown row that an item of rate text `rate` joins when
// rows are told apart by their text: the text itself, but a zero with a minus
// sign loses the sign ("-0" joins "0", "-0.0" joins "0.0"). Throws
// InvalidInput, as stored_number does, for a text that starts with "-" and is no number.
std::string_view breakdown_rate(std::string_view rate);

// One row of a VAT breakdown: the rate as the row names it, and the exact sums
// of the bases and VAT amounts of its items.
struct VatBreakdownRow {
  std::string rate;
  Decimal base;
  Decimal vat;
};

// What makes the rates of two items one row.
enum class RateGrouping {
  // The rate text as stored, as breakdown_rate gives it: 18 and 18.0 are two
  // rows. The page of an invoice already issued keeps the rows it had.
  stored_text,
  // The rate's value: 18 and 18.0 are one row, named by the shortest form
  // of the value (18). The reports of a period and their exports.
  value,
};

// Adds up items by rate.
class VatBreakdown {
 public:
  explicit VatBreakdown(RateGrouping grouping) : grouping_(grouping) {}

  // Adds an item of rate text `rate` (a stored decimal text) with its base
  // and VAT amount. Throws InvalidInput for a rate text that is no number.
  void add(std::string_view rate, const Decimal& base, const Decimal& vat);
  // Adds the sums of a row of another breakdown made with the same grouping.
  void add(const VatBreakdownRow& row);

  // The rows in breakdown order: by the rate's value, of equal values
  // (rows of 18 and 18.0 told apart by their text) the one met first.
  std::vector<VatBreakdownRow> rows() &&;

 private:
  struct Group {
    Decimal value;
    VatBreakdownRow row;
  };
  std::size_t group_of(std::string_view rate);

  RateGrouping grouping_;
  std::vector<Group> groups_;
  // Each rate text met, with the index of its group: a period has few
  // distinct texts, and a text met before is not read again.
  std::vector<std::pair<std::string, std::size_t>> seen_;
};

// The breakdown of `items` by rate, in breakdown order. Throws InvalidInput
// for a rate that is no number.
std::vector<VatBreakdownRow> vat_groups(const std::vector<Item>& items, RateGrouping grouping);

}  // namespace fakturi
