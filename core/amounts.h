// Exact decimal amounts: reading what the user types, rounding to hundredths
// and the text forms in which amounts are stored and shown.
//
// Start here for anything that computes with money. No floating point is used
// anywhere on the path of an amount.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fakturi {

// A text that is not a valid number, or a value that cannot be rounded or shown.
class InvalidInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An exact decimal number: sign, coefficient and exponent, standing for
// (-1)^sign × coefficient × 10^exponent; or an infinity, or not-a-number.
// The form is kept: 1.50 and 1.5 compare equal but have different texts.
// Sums and products are exact up to 28 significant digits and rounded half-even
// beyond, as in the General Decimal Arithmetic's default context.
class Decimal {
 public:
  using Coefficient = boost::multiprecision::cpp_int;
  enum class Kind : std::uint8_t { finite, infinity, nan };

  // The exponent of every finite value lies within ±MAX_EXPONENT, so that sums and
  // products of exponents never overflow 64 bits.
  static constexpr std::int64_t MAX_EXPONENT = 999'999'999'999'999'999;

  // Zero with exponent 0.
  Decimal() = default;
  // Throws std::invalid_argument when coefficient < 0 or |exponent| > MAX_EXPONENT.
  Decimal(bool negative, Coefficient coefficient, std::int64_t exponent);
  static Decimal infinity(bool negative);
  static Decimal nan(bool negative = false);

  bool is_finite() const { return kind_ == Kind::finite; }
  bool is_infinite() const { return kind_ == Kind::infinity; }
  bool is_nan() const { return kind_ == Kind::nan; }
  bool is_negative() const { return negative_; }
  bool is_zero() const { return is_finite() && coefficient_ == 0; }
  const Coefficient& coefficient() const { return coefficient_; }
  std::int64_t exponent() const { return exponent_; }

  // The to-scientific-string form: 12.50, 0.5, 1E+3, 1.0E-7, -0E-7, Infinity, NaN.
  std::string to_string() const;

  // Sum and product; exact while the result has at most 28 significant digits.
  // A not-a-number operand gives not-a-number, as does inf + -inf or 0 × inf.
  // A result whose exponent would pass MAX_EXPONENT becomes an infinity; one whose
  // exponent would fall below -MAX_EXPONENT is rounded to that exponent. Never throw.
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
  // The value with the other sign, digits kept; a zero comes out without a
  // sign (-(0.00) is 0.00, as in 0 - 0.00), not-a-number stays not-a-number.
  friend Decimal operator-(const Decimal& value);
  // a + (-b), exact and rounded as a sum. Never throws.
  friend Decimal operator-(const Decimal& a, const Decimal& b) { return a + -b; }
  Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
  // The quotient by 100, with the exponent kept as close to this value's
  // exponent as the digits allow (1800 / 100 = 18, 18.18 / 100 = 0.1818).
  // Exact while it has at most 28 significant digits, rounded like a sum beyond.
  Decimal divided_by_100() const;

  // Comparison by value; every comparison with not-a-number is unordered.
  friend bool operator==(const Decimal& a, const Decimal& b);
  friend std::partial_ordering operator<=>(const Decimal& a, const Decimal& b);

 private:
  Kind kind_ = Kind::finite;
  bool negative_ = false;
  Coefficient coefficient_ = 0;
  std::int64_t exponent_ = 0;
};

// The quantum of every amount: 0.01 (coefficient 1, exponent -2).
inline const Decimal MONEY{false, 1, -2};

// `text` without the white space at both ends: the Unicode White_Space
// characters (tab, line breaks, space, no-break space, U+2000–U+200A, ...) in UTF-8.
std::string_view strip_white_space(std::string_view text);

// Reads a decimal text exactly in the numeric-string syntax: optional sign,
// digits with at most one point, optional exponent; or Inf, Infinity, NaN, sNaN
// (in any letter case, NaN and sNaN optionally followed by digits; all read as
// the one not-a-number value). White space at both ends and every underscore
// are ignored. Digits are ASCII; any number of them is read exactly.
// Throws InvalidInput for anything else, and when the value's exponent would
// lie beyond ±Decimal::MAX_EXPONENT (1e99999999999999999999).
Decimal parse_decimal(std::string_view text);

// A stored amount (a price, a sum, a payment) read exactly, as parse_decimal
// reads it; none when it is no finite decimal text, as in a file that another
// program changed. Stored amounts are read so, or with stored_number; never
// with parse_typed_number.
std::optional<Decimal> stored_amount(std::string_view text);

// A stored number (an amount or a rate) that a report sums or groups: read as
// parse_decimal reads it, which the program's own texts always are; a text
// that another program wrote in the typed form (1 234,50) is read as typed.
// Throws InvalidInput when it is neither.
Decimal stored_number(std::string_view text);

// Reads what the user typed into a field, and only that: spaces inside are
// dropped, "," is the decimal mark like ".", then the text is read as by
// parse_decimal. 1 234,50 reads as 1234.50. Throws InvalidInput when the text
// is no number. Infinities and not-a-number are returned, not refused: the
// caller decides. A stored text is never read with it.
Decimal parse_typed_number(std::string_view text);

// Rounds `value` half away from zero to 0.01 (exponent -2).
// Throws InvalidInput for infinities, not-a-number values and results of 10^26 or more.
Decimal money(const Decimal& value);
// Rounds a decimal text (read as by parse_decimal). Throws InvalidInput as above.
Decimal money(std::string_view text);

// The display amount: rounded with money, the whole part in groups of three
// separated by single spaces: 1 234.50, -1 234.50, 0.00.
// Throws InvalidInput as money does.
std::string fmt(const Decimal& value);
std::string fmt(std::string_view text);

// The display amount of `value` as fmt gives it, or, when it cannot be shown
// so (not finite, or 10^26 or more once rounded), its decimal text. Never throws.
std::string display_amount(const Decimal& value);
// The display amount of a stored amount text, or the text exactly as stored
// when it is no decimal text or cannot be shown so: a file another program
// changed is shown, never refused. Never throws.
std::string display_amount(std::string_view stored);

// `value` in its shortest form: the zeros at the end of its digits after the
// point dropped and a positive exponent multiplied out, a zero without sign
// or digits: 18.0 -> 18, 5.50 -> 5.5, 1E+1 -> 10, -0.0 -> 0. Values equal as
// numbers have one shortest form. A value that would take more than 40 digits
// written out, and a value that is not finite, is returned as it is.
Decimal shortest(const Decimal& value);

// The decimal text of `value` written without an exponent where it takes at
// most 40 digits so (0.0000001 rather than 1E-7); else as to_string gives it.
std::string plain_text(const Decimal& value);

// The serial number of an invoice id: at least three digits, zero-padded (7 -> 007).
std::string serial_number(std::int64_t id);

}  // namespace fakturi
