#include "core/periods.h"

#include "core/amounts.h"
#include "core/dates.h"

#include <chrono>
#include <cstdio>

namespace fakturi {
namespace {

using namespace std::chrono;

std::string storage(const year_month_day& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

// The months from `first` to `last`, both included, as days.
Period months(year_month first, year_month last) {
  return {storage(first / day{1}), storage(year_month_day{last / std::chrono::last})};
}

}  // namespace

Period preset_period(PeriodPreset preset, std::string_view today) {
  // date_to_storage accepts the display form too; a storage date is asked for.
  const std::string text = date_to_storage(today);
  if (text != today) throw InvalidInput(std::string(DATE_FORMAT_MESSAGE));
  int y = 0;
  unsigned m = 0;
  std::sscanf(text.c_str(), "%d-%u", &y, &m);
  const year_month month{year{y}, std::chrono::month{m}};
  const year_month quarter{year{y}, std::chrono::month{(m - 1) / 3 * 3 + 1}};
  switch (preset) {
    case PeriodPreset::this_month:
      return months(month, month);
    case PeriodPreset::last_month:
      return months(month - std::chrono::months{1}, month - std::chrono::months{1});
    case PeriodPreset::this_quarter:
      return months(quarter, quarter + std::chrono::months{2});
    case PeriodPreset::last_quarter:
      return months(quarter - std::chrono::months{3}, quarter - std::chrono::months{1});
    case PeriodPreset::this_year:
      return months(year{y} / January, year{y} / December);
  }
  return {};
}

}  // namespace fakturi
