#include "core/amounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fakturi {
namespace {

using Coefficient = Decimal::Coefficient;
constexpr std::int64_t MAX = Decimal::MAX_EXPONENT;

// The decimal text of `text` as read by `read`, or nullopt when it is invalid input.
template <typename Read>
std::optional<std::string> text_of(Read read, std::string_view text) {
  try {
    return read(text).to_string();
  } catch (const InvalidInput&) {
    return std::nullopt;
  }
}

std::optional<std::string> typed_text(std::string_view text) {
  return text_of([](std::string_view t) { return parse_typed_number(t); }, text);
}

std::optional<std::string> parse_text(std::string_view text) {
  return text_of([](std::string_view t) { return parse_decimal(t); }, text);
}

std::optional<std::string> money_text(std::string_view text) {
  return text_of([](std::string_view t) { return money(t); }, text);
}

struct TextCase {
  std::string input;
  std::optional<std::string> expected;  // nullopt: invalid input
};

const std::nullopt_t INVALID = std::nullopt;

TEST(Dec, ReadsTypedTextOrRefusesIt) {
  const std::vector<TextCase> cases = {
      {"12.50", "12.50"},
      {"1,50", "1.50"},
      {"01", "1"},
      {".5", "0.5"},
      {"5.", "5"},
      {"+5", "5"},
      {"-5", "-5"},
      {"1e2", "1E+2"},
      {"12.5e-1", "1.25"},
      {"12.500", "12.500"},
      {"1 0 0", "100"},
      {" 1 234,50 ", "1234.50"},
      {"1_000", "1000"},
      {"_1__0_", "10"},
      {"1 _ 0", "10"},
      {"-0", "-0"},
      {"0,0000001", "1E-7"},
      {"0,0000000", "0E-7"},
      {"0,000001", "0.000001"},
      {"1E0000000000000000000000005", "1E+5"},
      {"\t7\r\n", "7"},
      {"\u00a0 7\u3000", "7"},  // no-break and ideographic space at the ends
      {"inf", "Infinity"},
      {"-Infinity", "-Infinity"},
      {"+iNfInItY", "Infinity"},
      {"i n_f", "Infinity"},
      {"nan", "NaN"},
      {"-NaN", "-NaN"},
      {"NaN123", "NaN"},
      {"sNaN", "NaN"},
      {"snan0", "NaN"},
      {"", INVALID},
      {"   ", INVALID},
      {"_", INVALID},
      {"1.2.3", INVALID},
      {"1,000.50", INVALID},
      {"1.000,50", INVALID},
      {"12a", INVALID},
      {"1\u00a0000", INVALID},  // no-break space inside
      {"1\t000", INVALID},
      {".", INVALID},
      {"+", INVALID},
      {"+-5", INVALID},
      {"5-", INVALID},
      {"e5", INVALID},
      {"1e", INVALID},
      {"1e+", INVALID},
      {"1e5.5", INVALID},
      {"1e 5x", INVALID},
      {"0x10", INVALID},
      {"infinit", INVALID},
      {"infinity5", INVALID},
      {"inf5", INVALID},
      {"nan.5", INVALID},
      {"nan-1", INVALID},
      {"\u0661\u0662", INVALID},  // Arabic-Indic digits
      {"\uff15", INVALID},        // fullwidth 5
      {"5\u200b", INVALID},       // zero-width space is no white space
  };
  for (const auto& c : cases)
    EXPECT_EQ(typed_text(c.input), c.expected) << "parse_typed_number(\"" << c.input << "\")";
}

TEST(ParseDecimal, KeepsSpacesAndCommasInvalid) {
  const std::vector<TextCase> cases = {
      {" \t12.50\n", "12.50"}, {"1_000.5", "1000.5"}, {"1 000", INVALID},
      {"1,50", INVALID},       {"- 5", INVALID},      {"_ 5", INVALID},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_text(c.input), c.expected) << "parse_decimal(\"" << c.input << "\")";
  }
}

TEST(ParseDecimal, GivesCoefficientAndExponentOfTheText) {
  struct Case {
    std::string_view input;
    bool negative;
    Coefficient coefficient;
    std::int64_t exponent;
  };
  const std::vector<Case> cases = {
      {"1.50", false, 150, -2}, {"01", false, 1, 0},          {".5", false, 5, -1},
      {"5.", false, 5, 0},      {"1e3", false, 1, 3},         {"12.5e-1", false, 125, -2},
      {"-0.00", true, 0, -2},   {"000.0100", false, 100, -4},
  };
  for (const auto& c : cases) {
    const Decimal d = parse_decimal(c.input);
    EXPECT_TRUE(d.is_finite()) << c.input;
    EXPECT_EQ(d.is_negative(), c.negative) << c.input;
    EXPECT_EQ(d.coefficient(), c.coefficient) << c.input;
    EXPECT_EQ(d.exponent(), c.exponent) << c.input;
  }
}

TEST(ParseDecimal, ReadsTenThousandDigitsExactly) {
  std::string digits(10000, '0');
  for (std::size_t i = 0; i < digits.size(); ++i) digits[i] = static_cast<char>('1' + i * 7 % 9);

  const Decimal whole = parse_decimal(digits);
  EXPECT_EQ(whole.coefficient(), Coefficient(digits));
  EXPECT_EQ(whole.exponent(), 0);
  EXPECT_EQ(whole.to_string(), digits);

  const std::string fraction = "-0." + digits;
  const Decimal small = parse_decimal(fraction);
  EXPECT_EQ(small.coefficient(), Coefficient(digits));
  EXPECT_EQ(small.exponent(), -10000);
  EXPECT_EQ(small.to_string(), fraction);

  // Grouped as a user would type it, with spaces and a comma.
  std::string typed = "1";
  for (int i = 0; i < 3000; ++i) typed += " 234";
  typed += ",5";
  std::string plain = "1";
  for (int i = 0; i < 3000; ++i) plain += "234";
  plain += ".5";
  EXPECT_EQ(parse_typed_number(typed).to_string(), plain);
}

TEST(ParseDecimal, RefusesExponentsBeyondTheLimit) {
  const std::vector<TextCase> cases = {
      {"1e999999999999999999", "1E+999999999999999999"},
      {"1e-999999999999999999", "1E-999999999999999999"},
      {"0e999999999999999999", "0E+999999999999999999"},
      {"1e99999999999999999999", INVALID},
      {"1e-99999999999999999999", INVALID},
      {"1e1000000000000000000", INVALID},
      {"0.1e-999999999999999999", INVALID},  // exponent -10^18 once the point is counted
      {"1e" + std::string(10000, '9'), INVALID},
      {"-1e-" + std::string(10000, '9'), INVALID},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_text(c.input), c.expected)
        << "parse_decimal(\"" << c.input.substr(0, 40) << "\")";
  }
}

TEST(Decimal, ConstructorRefusesWhatCannotBeHeld) {
  EXPECT_THROW(Decimal(false, -1, 0), std::invalid_argument);
  EXPECT_THROW(Decimal(false, 1, MAX + 1), std::invalid_argument);
  EXPECT_THROW(Decimal(true, 1, -MAX - 1), std::invalid_argument);
  EXPECT_EQ(Decimal(true, 1, -MAX).exponent(), -MAX);
}

TEST(DecimalText, IsTheScientificStringForm) {
  struct Case {
    bool negative;
    Coefficient coefficient;
    std::int64_t exponent;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {false, 1250, -2, "12.50"},
      {false, 5, -1, "0.5"},
      {false, 0, -2, "0.00"},
      {false, 7, 0, "7"},
      {false, 1, 3, "1E+3"},
      {false, 1, -7, "1E-7"},
      {false, 10, -8, "1.0E-7"},
      {false, 0, -7, "0E-7"},
      {true, 0, -7, "-0E-7"},
      {true, 235, -2, "-2.35"},
      {false, 1, -6, "0.000001"},
      {false, 123456, -10, "0.0000123456"},
      {false, 123, -9, "1.23E-7"},
      {false, 0, 2, "0E+2"},
      {false, 12345, 2, "1.2345E+6"},
      {false, Coefficient("123456789012345678901234567890"), -5, "1234567890123456789012345.67890"},
      {true, Coefficient("123456789012345678901234567890"), 1,
       "-1.23456789012345678901234567890E+30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal(c.negative, c.coefficient, c.exponent).to_string(), c.expected);
  }
  EXPECT_EQ(Decimal::infinity(false).to_string(), "Infinity");
  EXPECT_EQ(Decimal::infinity(true).to_string(), "-Infinity");
  EXPECT_EQ(Decimal::nan().to_string(), "NaN");
  EXPECT_EQ(Decimal().to_string(), "0");
  EXPECT_EQ(MONEY.to_string(), "0.01");
}

struct ArithmeticCase {
  std::string a;
  std::string b;
  std::string expected;
};

TEST(Sum, IsExactWithTheSmallerExponentAndRoundsHalfEvenBeyond28Digits) {
  const std::vector<ArithmeticCase> cases = {
      {"0", "12.50", "12.50"},
      {"12.50", "1.25", "13.75"},
      {"1.10", "2.20", "3.30"},
      {"-0.01", "0.01", "0.00"},
      {"-5", "5", "0"},
      {"-0", "-0", "-0"},
      {"-0", "0", "0"},
      {"9999999999999999999999999999", "0.5", "1.000000000000000000000000000E+28"},
      {"9999999999999999999999999998", "0.5", "9999999999999999999999999998"},
      {"1234567890123456789012345677", "0.5", "1234567890123456789012345678"},
      {"123456789012345678901234567890", "0", "1.234567890123456789012345679E+29"},
      {"1E+40", "-1", "1.000000000000000000000000000E+40"},
      {"-123456789012345678901234567890", "123456789012345678901234567890", "0"},
      {"1234567890123456789012345678", "5E-1", "1234567890123456789012345678"},
      {"1234567890123456789012345678", "5.0000000000000000000000000000000001E-1",
       "1234567890123456789012345679"},
      {"1000000000000000000000000000", "-5E-1", "999999999999999999999999999.5"},
      {"1000000000000000000000000000", "-5E-2", "1000000000000000000000000000"},
      {"1000000000000000000000000000", "-5.000001E-2", "999999999999999999999999999.9"},
      {"9999999999999999999999999999", "5E-4", "9999999999999999999999999999"},
      {"9999999999999999999999999999", "-5E-4", "9999999999999999999999999999"},
      {"1E+28", "-1E-30", "1.000000000000000000000000000E+28"},
      // A tie in the digits of the larger operand is decided by the sign of a far smaller one.
      {"10000000000000000000000000025", "1E-50", "1.000000000000000000000000003E+28"},
      {"10000000000000000000000000025", "-1E-50", "1.000000000000000000000000002E+28"},
      {"10000000000000000000000000035", "-1E-999999999999999999",
       "1.000000000000000000000000003E+28"},
      {"1", "1E-100", "1.000000000000000000000000000"},
      {"1", "-1E-100", "1.000000000000000000000000000"},
      // Operands far apart in exponent: the result comes without aligning them.
      {"1E+999999999999999999", "1E-999999999999999999",
       "1.000000000000000000000000000E+999999999999999999"},
      {"-1E+999999999999999999", "1E-999999999999999999",
       "-1.000000000000000000000000000E+999999999999999999"},
      {"5", "0E-999999999999999999", "5.000000000000000000000000000"},
      {"0E+999999999999999999", "-2.5", "-2.5"},
      {"Infinity", "-1E+999999999999999999", "Infinity"},
      {"Infinity", "-Infinity", "NaN"},
      {"NaN", "1", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((parse_decimal(c.a) + parse_decimal(c.b)).to_string(), c.expected)
        << c.a << " + " << c.b;
    EXPECT_EQ((parse_decimal(c.b) + parse_decimal(c.a)).to_string(), c.expected)
        << c.b << " + " << c.a;
  }
  Decimal sum;
  for (const char* amount : {"12.50", "0.35", "7.15"}) sum += parse_decimal(amount);
  EXPECT_EQ(sum.to_string(), "20.00");
}

TEST(Product, IsExactAndRoundsHalfEvenBeyond28Digits) {
  const std::vector<ArithmeticCase> cases = {
      {"1.5", "2", "3.0"},
      {"1234.50", "3", "3703.50"},
      {"0.1", "0.1", "0.01"},
      {"-0", "5", "-0"},
      {"-2", "-3.5", "7.0"},
      {"11111111111111111111", "11111111111111111111", "1.234567901234567901209876543E+38"},
      // 29 digits ending in an exact half: ties go to the even digit.
      {"1000000000000000000000000001", "25", "2.500000000000000000000000002E+28"},
      {"1000000000000000000000000003", "25", "2.500000000000000000000000008E+28"},
      // Beyond the exponent range.
      {"1E+999999999999999999", "1E+1", "Infinity"},
      {"-1E+999999999999999999", "1E+999999999999999999", "-Infinity"},
      {"1E-999999999999999999", "1E-999999999999999999", "0E-999999999999999999"},
      {"0", "Infinity", "NaN"},
      {"-2", "Infinity", "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((parse_decimal(c.a) * parse_decimal(c.b)).to_string(), c.expected)
        << c.a << " * " << c.b;
    EXPECT_EQ((parse_decimal(c.b) * parse_decimal(c.a)).to_string(), c.expected)
        << c.b << " * " << c.a;
  }
}

TEST(DividedBy100, KeepsTheExponentAsCloseAsTheDigitsAllow) {
  const std::vector<TextCase> cases = {
      {"1800", "18"},
      {"18.18", "0.1818"},
      {"18.10", "0.181"},
      {"18", "0.18"},
      {"0", "0"},
      {"0.00", "0.00"},
      {"-250", "-2.5"},
      {"5E+3", "5E+1"},
      {"1E+40", "1E+38"},
      {"12345678901234567890123456789", "123456789012345678901234567.9"},
      {"12345678901234567890123456785", "123456789012345678901234567.8"},
      {"-Infinity", "-Infinity"},
      {"NaN", "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_decimal(c.input).divided_by_100().to_string(), c.expected) << c.input;
  }
}

TEST(Comparison, IsByValueAndNotANumberIsUnordered) {
  struct Case {
    std::string a;
    std::string b;
    std::partial_ordering expected;
  };
  using O = std::partial_ordering;
  const std::vector<Case> cases = {
      {"1.50", "1.5", O::equivalent},
      {"0", "-0.00", O::equivalent},
      {"1E+3", "1000.00", O::equivalent},
      {"-1", "0", O::less},
      {"999.99", "1E+3", O::less},
      {"-2", "-1.5", O::less},
      {"1.0000000000000000000000000000001", "1", O::greater},
      {"123456789012345678901234567890", "123456789012345678901234567891", O::less},
      {"1E-999999999999999999", "0", O::greater},
      {"1E+999999999999999999", "1E-999999999999999999", O::greater},
      {"-Infinity", "-1E+999999999999999999", O::less},
      {"Infinity", "Infinity", O::equivalent},
      {"NaN", "1", O::unordered},
      {"NaN", "NaN", O::unordered},
  };
  for (const auto& c : cases) {
    const Decimal a = parse_decimal(c.a);
    const Decimal b = parse_decimal(c.b);
    EXPECT_EQ(a <=> b, c.expected) << c.a << " <=> " << c.b;
    EXPECT_EQ(a == b, c.expected == O::equivalent) << c.a << " == " << c.b;
    EXPECT_EQ(a < b, c.expected == O::less) << c.a << " < " << c.b;
    EXPECT_EQ(a > b, c.expected == O::greater) << c.a << " > " << c.b;
  }
}

TEST(Money, RoundsHalfAwayFromZeroToHundredths) {
  const std::vector<TextCase> cases = {
      {"2.345", "2.35"},
      {"-2.345", "-2.35"},
      {"2.3449", "2.34"},
      {"0.005", "0.01"},
      {"-0.005", "-0.01"},
      {"0.0049999", "0.00"},
      {"12.5", "12.50"},
      {"1E+3", "1000.00"},
      {"7", "7.00"},
      {"1234567890123456789.125", "1234567890123456789.13"},
      {"0.005000000000000000000000000001", "0.01"},
      {"0.004999999999999999999999999999", "0.00"},
      {"99999999999999999999999999.994", "99999999999999999999999999.99"},
      {"-99999999999999999999999999.99", "-99999999999999999999999999.99"},
      {"1E-999999999999999999", "0.00"},
      {"99999999999999999999999999.995", INVALID},
      {"1E+26", INVALID},
      {"-1E+26", INVALID},
      {"1E+999999999999999999", INVALID},
      {"Infinity", INVALID},
      {"-Infinity", INVALID},
      {"NaN", INVALID},
      {"1 234,5", INVALID},  // money reads the program's own texts, without clean-up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(money_text(c.input), c.expected) << "money(\"" << c.input << "\")";
    if (c.expected) {
      EXPECT_EQ(money(parse_decimal(c.input)).exponent(), -2) << c.input;
    }
  }
}

// A price typed as "-0" was stored and shown as "-0.00".
TEST(Money, ZeroNeverCarriesAMinusSign) {
  EXPECT_EQ(parse_typed_number("-0").to_string(), "-0");
  for (const char* typed : {"-0", "-0.00", "-0.001", "-0E+5", "-0.0049"}) {
    const Decimal rounded = money(parse_typed_number(typed));
    EXPECT_FALSE(rounded.is_negative()) << typed;
    EXPECT_EQ(rounded.to_string(), "0.00") << typed;
    EXPECT_EQ(fmt(parse_typed_number(typed)), "0.00") << typed;
  }
  EXPECT_EQ(money(parse_typed_number("-0") * parse_typed_number("5")).to_string(), "0.00");
}

TEST(Fmt, GroupsThousandsWithSpaces) {
  const std::vector<TextCase> cases = {
      {"1234.5", "1 234.50"},
      {"1000000.005", "1 000 000.01"},
      {"0", "0.00"},
      {"999.999", "1 000.00"},
      {"-1234.5", "-1 234.50"},
      {"0.05", "0.05"},
      {"-0.05", "-0.05"},
      {"100", "100.00"},
      {"123456", "123 456.00"},
      {"1E+3", "1 000.00"},
      {"12345678901234567890.1", "12 345 678 901 234 567 890.10"},
      {"99999999999999999999999999.99", "99 999 999 999 999 999 999 999 999.99"},
      {"1E+26", INVALID},
      {"Infinity", INVALID},
      {"abc", INVALID},
  };
  for (const auto& c : cases) {
    std::optional<std::string> shown;
    try {
      shown = fmt(c.input);
    } catch (const InvalidInput&) {
    }
    EXPECT_EQ(shown, c.expected) << "fmt(\"" << c.input << "\")";
    if (c.expected) {
      EXPECT_EQ(fmt(parse_decimal(c.input)), *c.expected) << c.input;
    }
  }
}

TEST(Minus, NegatesAndSubtractsKeepingTheDigits) {
  const std::vector<std::vector<std::string>> cases = {
      // a, b, -a, a - b
      {"12.50", "2.5", "-12.50", "10.00"},
      {"-3", "0.01", "3", "-3.01"},
      {"1390.00", "1100.00", "-1390.00", "290.00"},
      {"100.00", "190.00", "-100.00", "-90.00"},
      {"0.00", "0.00", "0.00", "0.00"},  // a zero comes out without a sign
      {"-0", "5", "0", "-5"},
      {"Infinity", "1", "-Infinity", "Infinity"},
      {"1", "Infinity", "-1", "-Infinity"},
      {"Infinity", "Infinity", "-Infinity", "NaN"},
      {"NaN", "1", "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0] + " - " + c[1]);
    const Decimal a = parse_decimal(c[0]);
    const Decimal b = parse_decimal(c[1]);
    EXPECT_EQ((-a).to_string(), c[2]);
    EXPECT_EQ((a - b).to_string(), c[3]);
    Decimal c_minus = a;
    c_minus -= b;
    EXPECT_EQ(c_minus.to_string(), c[3]);
  }
}

TEST(DisplayAmount, ShowsFmtOrFallsBackWithoutThrowing) {
  EXPECT_EQ(display_amount(parse_decimal("1234.5")), "1 234.50");
  EXPECT_EQ(display_amount(parse_decimal("1E+26")), "1E+26");  // too large for fmt
  EXPECT_EQ(display_amount(Decimal::infinity(true)), "-Infinity");
  EXPECT_EQ(display_amount(std::string_view("-1234.50")), "-1 234.50");
  // A stored text that cannot be shown so is shown as stored; a typed form
  // such as "1 234,50" is no stored amount.
  for (const char* stored : {"много", "1 234,50", "", "100000000000000000000000000.00", "NaN"}) {
    EXPECT_EQ(display_amount(std::string_view(stored)), stored);
  }
  EXPECT_EQ(stored_amount("12.50"), parse_decimal("12.50"));
  EXPECT_FALSE(stored_amount("12,50"));
  EXPECT_FALSE(stored_amount("Infinity"));
}

TEST(Shortest, DropsTrailingZerosAndExponentsButNotSignificantDigits) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"18.0", "18"},
      {"18", "18"},
      {"5.50", "5.5"},
      {"1E+1", "10"},
      {"1.20E+2", "120"},
      {"-0.0", "0"},
      {"0E+5", "0"},
      {"0.0000001", "0.0000001"},
      {"1E-7", "0.0000001"},
      {"-2.500", "-2.5"},
      {"100", "100"},
      {"0.10", "0.1"},
      // Beyond 40 digits written out, the value is kept as it is.
      {"1E+999999", "1E+999999"},
      {"1E-999999", "1E-999999"},
      {"Infinity", "Infinity"},
      {"NaN", "NaN"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const Decimal value = shortest(parse_decimal(text));
    EXPECT_EQ(plain_text(value), expected);
    if (value.is_finite()) {
      EXPECT_EQ(value, parse_decimal(text));
    }
  }
  // Equal values have one shortest form.
  EXPECT_EQ(plain_text(shortest(parse_decimal("18.000"))),
            plain_text(shortest(parse_decimal("0.18E+2"))));
}

TEST(SerialNumber, PadsToThreeDigits) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "000"},     {7, "007"},
      {42, "042"},    {100, "100"},
      {1000, "1000"}, {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(serial_number(id), expected) << id;
}

TEST(StripWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\u00a0\u2009x\u202f\u3000", "x"},
      {"\u1680\u205f\u2028\u2029\u0085x y\u200a", "x y"},
      {"x\u00a0y", "x\u00a0y"},
      {"\u200bx", "\u200bx"},  // zero-width space is no white space
      {"\xc2", "\xc2"},        // a cut sequence stays as it is
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(strip_white_space(input), expected);
}

}  // namespace
}  // namespace fakturi
