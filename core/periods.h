// The periods a report is asked for: this or last month, quarter, this year.
#pragma once

#include <string>
#include <string_view>

namespace fakturi {

// From `from` to `to`, storage dates, both days included.
struct Period {
  std::string from;
  std::string to;
  friend bool operator==(const Period&, const Period&) = default;
};

enum class PeriodPreset { this_month, last_month, this_quarter, last_quarter, this_year };

// The period of `preset` that holds, or (for the "last" ones) ends just before
// the month or quarter of, the day `today`, a storage date.
// Throws InvalidInput when `today` is no storage date.
Period preset_period(PeriodPreset preset, std::string_view today);

}  // namespace fakturi
