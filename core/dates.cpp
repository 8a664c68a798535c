/*
 * Converts calendar dates between their two text forms and derives today's date from the system
 * clock. Text passes through a `Reader`, which checks each field on its own, and then through
 * `existing`, which checks the fields together; the resulting `Date` is written out by `display`
 * or `storage`. Reading yields an empty optional on failure, and the public converters decide
 * whether that means unchanged text or an exception.
 */
#include "core/dates.h"

#include "core/amounts.h"
#include "core/utf8.h"
#include "platform/system.h"

#include <array>
#include <chrono>
#include <optional>

namespace fakturi {
namespace {

struct Date {
  int year;
  int month;
  int day;
};

// Reads the text at `pos` in the date forms, advancing `pos` past what it read.
class Reader {
 public:
  // Keeps only a view, so the text must outlive the reader. A failed read may already have moved
  // `pos_`, as month "13" does, so each attempt at a form starts with a new reader.
  explicit Reader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }

  bool separator(char ch) {
    if (pos_ < text_.size() && text_[pos_] == ch) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Exactly four digits, 0001 to 9999.
  std::optional<int> year() {
    // The subtraction cannot wrap, because `pos_` moves only over characters already checked to
    // exist.
    if (text_.size() - pos_ < 4) return std::nullopt;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const char ch = text_[pos_ + static_cast<std::size_t>(i)];
      if (!is_digit(ch)) return std::nullopt;
      value = value * 10 + (ch - '0');
    }
    pos_ += 4;
    if (value == 0) return std::nullopt;
    return value;
  }

  // One or two digits, 1 to 12.
  std::optional<int> month() {
    const auto value = one_or_two_digits();
    if (!value || *value < 1 || *value > 12) return std::nullopt;
    return value;
  }

  // One or two digits, 1 to 31, or one space and one digit.
  std::optional<int> day() {
    if (pos_ < text_.size() && text_[pos_] == ' ') {
      // Just one digit is taken after the space: " 12" reads as 1 and leaves "2", which the
      // caller's next check rejects.
      if (pos_ + 1 >= text_.size() || !is_digit(text_[pos_ + 1])) return std::nullopt;
      const int value = text_[pos_ + 1] - '0';
      pos_ += 2;
      if (value == 0) return std::nullopt;
      return value;
    }
    const auto value = one_or_two_digits();
    if (!value || *value < 1 || *value > 31) return std::nullopt;
    return value;
  }

 private:
  std::optional<int> one_or_two_digits() {
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return std::nullopt;
    int value = text_[pos_++] - '0';
    // Stops after two digits, so of "123" the "3" remains and fails the separator or end check
    // that follows.
    if (pos_ < text_.size() && is_digit(text_[pos_])) value = value * 10 + (text_[pos_++] - '0');
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; `Reader::month` ensures that.
int days_in_month(int year, int month) {
  constexpr std::array<int, 12> DAYS{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : DAYS[static_cast<std::size_t>(month - 1)];
}

// Rejects days the month lacks, which `Reader::day` lets through: 29.02.2025 fails here,
// 29.02.2024 passes.
std::optional<Date> existing(std::optional<int> year, std::optional<int> month,
                             std::optional<int> day) {
  if (!year || !month || !day || *day > days_in_month(*year, *month)) return std::nullopt;
  return Date{*year, *month, *day};
}

// YYYY-M-D with the rules of `Reader`, nothing before or after.
std::optional<Date> read_storage(std::string_view text) {
  Reader r(text);
  const auto year = r.year();
  if (!year || !r.separator('-')) return std::nullopt;
  const auto month = r.month();
  if (!month || !r.separator('-')) return std::nullopt;
  const auto day = r.day();
  if (!day || !r.at_end()) return std::nullopt;
  return existing(year, month, day);
}

// D.M.YYYY with the rules of `Reader`, nothing before or after.
std::optional<Date> read_display(std::string_view text) {
  Reader r(text);
  const auto day = r.day();
  if (!day || !r.separator('.')) return std::nullopt;
  const auto month = r.month();
  if (!month || !r.separator('.')) return std::nullopt;
  const auto year = r.year();
  if (!year || !r.at_end()) return std::nullopt;
  return existing(year, month, day);
}

// Fills the digits from the right, so 5 with width 2 gives "05". The buffer limits width to 4, and
// digits beyond the width are dropped from the left.
void put(std::string& out, int value, int width) {
  std::array<char, 4> digits{};
  for (int i = width - 1; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits.data(), static_cast<std::size_t>(width));
}

std::string display(const Date& date) {
  std::string out;
  put(out, date.day, 2);
  out += '.';
  put(out, date.month, 2);
  out += '.';
  put(out, date.year, 4);
  return out;
}

// With the year first and fixed widths, text order equals date order, which the BETWEEN and ORDER
// BY on issue dates in the reports depend on.
std::string storage(const Date& date) {
  std::string out;
  put(out, date.year, 4);
  out += '-';
  put(out, date.month, 2);
  out += '-';
  put(out, date.day, 2);
  return out;
}

}  // namespace

std::string date_to_display(std::string_view text) {
  // The order of the attempts does not matter: one form needs four digits and '-', the other at
  // most two digits and '.', so no text fits both.
  if (const auto date = read_storage(text)) return display(*date);
  if (const auto date = read_display(text)) return display(*date);
  return std::string(text);
}

std::string date_to_storage(std::string_view text) {
  text = strip_white_space(text);
  if (const auto date = read_display(text)) return storage(*date);
  // Storage dates are rewritten too, not just accepted: 2025-3-5 becomes 2025-03-05.
  if (const auto date = read_storage(text)) return storage(*date);
  throw InvalidInput(std::string(DATE_FORMAT_MESSAGE));
}

// The one reading of the clock: every "today" and "now" of the program comes from here.
std::chrono::local_seconds local_now() {
  using namespace std::chrono;
  const LocalClock now = local_clock();
  return local_days(year(now.year) / now.month / now.day) + hours(now.hour) +
         minutes(now.minute) + seconds(now.second);
}

std::string today_storage() {
  using namespace std::chrono;
  // Rounding down to whole days drops the time of day.
  const year_month_day today{floor<days>(local_now())};
  return storage(Date{static_cast<int>(today.year()), static_cast<int>(unsigned(today.month())),
                      static_cast<int>(unsigned(today.day()))});
}

std::string today_display() { return date_to_display(today_storage()); }

// The first four characters are the whole year because `storage` pads it to four digits.
int current_year() { return std::stoi(today_storage().substr(0, 4)); }

}  // namespace fakturi
