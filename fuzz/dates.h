// An independent reading of the two date forms, to check the date functions against.
#pragma once

#include <optional>
#include <string_view>

namespace fakturi::fuzz {

struct Ymd {
  int year, month, day;
  bool operator==(const Ymd&) const = default;
};

inline bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

inline int days_in(int year, int month) {
  static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// The date of a zero-padded text in the given layout ("YYYY-MM-DD" or
// "DD.MM.YYYY"), when it names a day that exists.
inline std::optional<Ymd> read_padded(std::string_view text, std::string_view layout) {
  if (text.size() != layout.size()) return std::nullopt;
  Ymd date{0, 0, 0};
  for (std::size_t i = 0; i < layout.size(); ++i) {
    int* field = layout[i] == 'Y'   ? &date.year
                 : layout[i] == 'M' ? &date.month
                 : layout[i] == 'D' ? &date.day
                                    : nullptr;
    if (field == nullptr) {
      if (text[i] != layout[i]) return std::nullopt;
    } else {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      *field = *field * 10 + (text[i] - '0');
    }
  }
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > days_in(date.year, date.month)) {
    return std::nullopt;
  }
  return date;
}

inline std::optional<Ymd> storage_date(std::string_view text) {
  return read_padded(text, "YYYY-MM-DD");
}
inline std::optional<Ymd> display_date(std::string_view text) {
  return read_padded(text, "DD.MM.YYYY");
}

// No white space of any kind can stand at either end.
inline bool has_plain_ends(std::string_view text) {
  auto plain = [](char c) { return c > ' ' && c < 0x7f; };
  return !text.empty() && plain(text.front()) && plain(text.back());
}

}  // namespace fakturi::fuzz
