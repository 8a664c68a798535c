#include "core/dates.h"

#include "core/amounts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi {
namespace {

struct DateCase {
  std::string_view input;
  std::string_view expected;
};

TEST(DateToDisplay, WritesEitherFormZeroPaddedAndLeavesOtherTextsAlone) {
  const std::vector<DateCase> cases = {
      {"2025-03-05", "05.03.2025"},
      {"2025-3-5", "05.03.2025"},
      {"2025-03- 5", "05.03.2025"},
      {"5.3.2025", "05.03.2025"},
      {"05.03.2025", "05.03.2025"},
      {" 5.3.2025", "05.03.2025"},  // the one space a one-digit day may have
      {"2024-02-29", "29.02.2024"},
      {"2000-02-29", "29.02.2000"},
      {"0001-01-01", "01.01.0001"},
      {"9999-12-31", "31.12.9999"},
      {"31.12.2025", "31.12.2025"},
      // Unchanged:
      {"", ""},
      {"2025-02-30", "2025-02-30"},
      {"1900-02-29", "1900-02-29"},
      {"2025-04-31", "2025-04-31"},
      {"5/3/2025", "5/3/2025"},
      {" 2025-03-05", " 2025-03-05"},
      {"2025-03-05 ", "2025-03-05 "},
      {"05.03.2025\n", "05.03.2025\n"},
      {"0000-01-01", "0000-01-01"},
      {"2025-00-10", "2025-00-10"},
      {"2025-13-01", "2025-13-01"},
      {"2025-01-00", "2025-01-00"},
      {"2025-01-32", "2025-01-32"},
      {"2025-03- 05", "2025-03- 05"},
      {"2025-03-  5", "2025-03-  5"},
      {"2025- 3-05", "2025- 3-05"},
      {"2025-003-05", "2025-003-05"},
      {"25-03-05", "25-03-05"},
      {"12025-03-05", "12025-03-05"},
      {"2025.03.05", "2025.03.05"},
      {"05-03-2025", "05-03-2025"},
      {"2025-03-05x", "2025-03-05x"},
      {"\uff12\uff10\uff12\uff15-03-05", "\uff12\uff10\uff12\uff15-03-05"},  // fullwidth digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date_to_display(c.input), c.expected) << "date_to_display(\"" << c.input << "\")";
  }
}

// The storage date of `text`, or nullopt when date_to_storage refuses it with the message.
std::optional<std::string> storage_of(std::string_view text) {
  try {
    return date_to_storage(text);
  } catch (const InvalidInput& e) {
    EXPECT_EQ(std::string_view(e.what()), DATE_FORMAT_MESSAGE) << text;
    return std::nullopt;
  }
}

TEST(DateToStorage, ReadsEitherFormOrFailsWithTheMessage) {
  struct Case {
    std::string_view input;
    std::optional<std::string> expected;
  };
  const std::optional<std::string> FAILS;
  const std::vector<Case> cases = {
      {" 5.3.2025 ", "2025-03-05"},
      {"2025-03-05", "2025-03-05"},
      {"\t31.12.2025\r\n", "2025-12-31"},
      {"\u00a05.3.2025\u00a0", "2025-03-05"},
      {"2025-3- 5", "2025-03-05"},
      {"29.02.2024", "2024-02-29"},
      {"29.02.2000", "2000-02-29"},
      {"1.1.0001", "0001-01-01"},
      {"29.02.2025", FAILS},
      {"29.02.1900", FAILS},
      {"31.04.2025", FAILS},
      {"00.01.2025", FAILS},
      {"1.13.2025", FAILS},
      {"1.0.2025", FAILS},
      {"05.03.25", FAILS},
      {"05.03.02025", FAILS},
      {"5.3.2025.", FAILS},
      {"05/03/2025", FAILS},
      {"5 .3.2025", FAILS},
      {"5. 3.2025", FAILS},
      {"5.3. 2025", FAILS},
      {"1.1.0000", FAILS},
      {"", FAILS},
      {"   ", FAILS},
      {"сега", FAILS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storage_of(c.input), c.expected) << "date_to_storage(\"" << c.input << "\")";
  }
}

TEST(Today, IsAValidDisplayDateOfTheCurrentYear) {
  const int before = current_year();
  const std::string today = today_display();
  const int after = current_year();
  ASSERT_EQ(today.size(), 10u) << today;
  EXPECT_EQ(date_to_display(date_to_storage(today)), today);
  const int year = std::stoi(today.substr(6));
  EXPECT_TRUE(year == before || year == after) << today << " " << before;
}

}  // namespace
}  // namespace fakturi
