#include "core/vat.h"

#include <algorithm>

namespace fakturi {

bool breakdown_before(const Decimal& a, const Decimal& b) {
  if (a.is_nan()) return false;
  return b.is_nan() || a < b;
}

std::string_view breakdown_rate(std::string_view rate) {
  if (!rate.empty() && rate.front() == '-' && stored_number(rate).is_zero()) rate.remove_prefix(1);
  return rate;
}

std::size_t VatBreakdown::group_of(std::string_view rate) {
  for (const auto& [text, index] : seen_) {
    if (text == rate) return index;
  }
  Decimal value;
  std::string name;
  if (grouping_ == RateGrouping::value) {
    value = shortest(stored_number(rate));
    name = plain_text(value);
  } else {
    name = breakdown_rate(rate);
    value = stored_number(name);
  }
  auto found = std::find_if(groups_.begin(), groups_.end(),
                            [&](const Group& group) { return group.row.rate == name; });
  if (found == groups_.end()) {
    found = groups_.insert(groups_.end(), Group{std::move(value), {std::move(name), {}, {}}});
  }
  const auto index = static_cast<std::size_t>(found - groups_.begin());
  seen_.emplace_back(rate, index);
  return index;
}

void VatBreakdown::add(std::string_view rate, const Decimal& base, const Decimal& vat) {
  VatBreakdownRow& row = groups_[group_of(rate)].row;
  row.base += base;
  row.vat += vat;
}

void VatBreakdown::add(const VatBreakdownRow& other) { add(other.rate, other.base, other.vat); }

std::vector<VatBreakdownRow> VatBreakdown::rows() && {
  std::stable_sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) {
    return breakdown_before(a.value, b.value);
  });
  std::vector<VatBreakdownRow> rows;
  rows.reserve(groups_.size());
  for (Group& group : groups_) rows.push_back(std::move(group.row));
  return rows;
}

std::vector<VatBreakdownRow> vat_groups(const std::vector<Item>& items, RateGrouping grouping) {
  VatBreakdown breakdown(grouping);
  for (const Item& item : items) {
    breakdown.add(item.vat_rate.to_string(), item.base, item.vat_amount);
  }
  return std::move(breakdown).rows();
}

}  // namespace fakturi
