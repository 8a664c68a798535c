#include "core/amounts.h"

#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fakturi {
namespace {

using Coefficient = Decimal::Coefficient;
using u64 = std::uint64_t;

// Significant digits kept by sums, products and quotients.
constexpr std::int64_t PRECISION = 28;
constexpr std::int64_t MAX_EXPONENT = Decimal::MAX_EXPONENT;

// Most amounts have coefficients that fit in 64 bits; for them every operation
// below works on plain integers and touches cpp_int only to store the result.
constexpr std::array<u64, 20> POW10 = [] {
  std::array<u64, 20> table{};
  u64 power = 1;
  for (auto& entry : table) {
    entry = power;
    power *= 10;  // wraps after the last entry, which is never read
  }
  return table;
}();

// MAX_FACTOR[k]: the largest value that can be multiplied by 10^k within 64 bits.
constexpr std::array<u64, 20> MAX_FACTOR = [] {
  std::array<u64, 20> table{};
  for (std::size_t k = 0; k < table.size(); ++k) {
    table[k] = std::numeric_limits<u64>::max() / POW10[k];
  }
  return table;
}();

// The coefficient as a 64-bit integer, when it fits. Coefficients are never negative.
bool fits_u64(const Coefficient& c, u64& out) {
  using boost::multiprecision::limb_type;
  constexpr std::size_t LIMBS = sizeof(u64) / sizeof(limb_type);
  const auto& backend = c.backend();
  if (backend.size() > LIMBS) return false;
  if constexpr (LIMBS == 1) {
    out = backend.limbs()[0];
  } else {
    out = 0;
    for (std::size_t i = 0; i < backend.size(); ++i) {
      out |= static_cast<u64>(backend.limbs()[i]) << (i * 8 * sizeof(limb_type));
    }
  }
  return true;
}

std::int64_t digit_count(u64 value) {
  std::int64_t n = 1;
  while (n < 20 && value >= POW10[static_cast<std::size_t>(n)]) ++n;
  return n;
}

constexpr std::size_t POW10_TABLE = 64;

const std::vector<Coefficient>& pow10_table() {
  static const std::vector<Coefficient> table = [] {
    std::vector<Coefficient> powers(POW10_TABLE);
    powers[0] = 1;
    for (std::size_t k = 1; k < POW10_TABLE; ++k) powers[k] = powers[k - 1] * 10;
    return powers;
  }();
  return table;
}

// 10^k for k >= 0. Callers bound k by a digit count, never by an exponent.
Coefficient pow10(std::int64_t k) {
  if (static_cast<std::size_t>(k) < POW10_TABLE) return pow10_table()[static_cast<std::size_t>(k)];
  return boost::multiprecision::pow(Coefficient(10), static_cast<unsigned>(k));
}

std::int64_t digit_count(const Coefficient& c) {
  u64 small = 0;
  if (fits_u64(c, small)) return digit_count(small);
  // 1233 / 4096 is just below log10(2), so c >= 10^n holds for this first guess.
  const auto bits = static_cast<std::int64_t>(boost::multiprecision::msb(c));
  std::int64_t n = (bits * 1233) >> 12;
  Coefficient next = pow10(n + 1);
  while (c >= next) {
    next *= 10;
    ++n;
  }
  return n + 1;
}

enum class Ties { to_even, away_from_zero };

// c without its last `drop` digits (drop >= 1), rounded; `n` is the digit count of c.
Coefficient drop_digits(const Coefficient& c, std::int64_t drop, std::int64_t n, Ties ties) {
  // With more digits dropped than c has, c is below a tenth of the new unit.
  if (drop > n) return 0;
  const Coefficient unit = pow10(drop);
  Coefficient quotient;
  Coefficient remainder;
  boost::multiprecision::divide_qr(c, unit, quotient, remainder);
  remainder *= 2;
  const int against_half = remainder.compare(unit);
  if (against_half > 0 ||
      (against_half == 0 && (ties == Ties::away_from_zero || bit_test(quotient, 0)))) {
    ++quotient;
  }
  return quotient;
}

// The value (-1)^negative × c × 10^e brought to at most PRECISION digits and into
// the exponent range. Any e that exact arithmetic on valid operands yields is accepted.
Decimal finish(bool negative, Coefficient c, std::int64_t e) {
  const std::int64_t n = digit_count(c);
  if (n > PRECISION) {
    const std::int64_t drop = n - PRECISION;
    c = drop_digits(c, drop, n, Ties::to_even);
    e += drop;
    if (c == pow10_table()[PRECISION]) {
      c = pow10_table()[PRECISION - 1];
      ++e;
    }
  }
  if (e > MAX_EXPONENT) {
    if (c != 0) return Decimal::infinity(negative);
    e = MAX_EXPONENT;
  } else if (e < -MAX_EXPONENT) {
    c = drop_digits(c, -MAX_EXPONENT - e, digit_count(c), Ties::to_even);
    e = -MAX_EXPONENT;
  }
  return Decimal(negative, std::move(c), e);
}

// c × 10^k within 64 bits, when it fits.
bool scale_u64(u64 c, std::int64_t k, u64& out) {
  if (c == 0) {
    out = 0;
    return true;
  }
  if (k >= 20 || c > MAX_FACTOR[static_cast<std::size_t>(k)]) return false;
  out = c * POW10[static_cast<std::size_t>(k)];
  return true;
}

Decimal add_general(bool neg_a, const Coefficient& ca, std::int64_t ea, bool neg_b,
                    const Coefficient& cb, std::int64_t eb) {
  const bool zero_a = ca == 0;
  const bool zero_b = cb == 0;
  if (zero_a && zero_b) return Decimal(neg_a && neg_b, 0, std::min(ea, eb));
  if (zero_a || zero_b) {
    // The sum is the other operand, written down to the zero's exponent when
    // that is smaller, as far as the precision allows.
    const bool neg = zero_a ? neg_b : neg_a;
    const Coefficient& c = zero_a ? cb : ca;
    const std::int64_t e = zero_a ? eb : ea;
    const std::int64_t zero_e = zero_a ? ea : eb;
    const std::int64_t n = digit_count(c);
    std::int64_t pad = 0;
    if (zero_e < e) pad = std::min(e - zero_e, std::max<std::int64_t>(0, PRECISION - n));
    return finish(neg, c * pow10(pad), e - pad);
  }

  // `big` has the larger exponent.
  const bool a_big = ea >= eb;
  const bool neg_big = a_big ? neg_a : neg_b;
  const bool neg_small = a_big ? neg_b : neg_a;
  const Coefficient& c_big = a_big ? ca : cb;
  const Coefficient& c_small = a_big ? cb : ca;
  const std::int64_t e_big = a_big ? ea : eb;
  std::int64_t e_small = a_big ? eb : ea;

  // An operand that lies wholly below the lowest digit of `big` and two places
  // below the last digit the rounded sum can keep only decides, by its sign, on
  // which side of `big` the sum falls. A 1 just below that place has the same
  // effect, and spares aligning the two over an arbitrarily large distance.
  const std::int64_t adjusted_big = e_big + digit_count(c_big) - 1;
  const std::int64_t adjusted_small = e_small + digit_count(c_small) - 1;
  const std::int64_t limit = std::min(e_big, adjusted_big - (PRECISION + 1)) - 1;
  Coefficient sticky;
  const Coefficient* small = &c_small;
  if (adjusted_small < limit) {
    sticky = 1;
    small = &sticky;
    e_small = limit - 1;
  }

  Coefficient sum = c_big * pow10(e_big - e_small);
  bool neg = neg_big;
  if (neg_big == neg_small) {
    sum += *small;
  } else if (sum >= *small) {
    sum -= *small;
    if (sum == 0) neg = false;
  } else {
    sum = *small - sum;
    neg = neg_small;
  }
  return finish(neg, std::move(sum), e_small);
}

// -1, 0 or 1 as |a| is below, equal to or above |b|; both nonzero and finite.
int compare_magnitude(const Coefficient& ca, std::int64_t ea, const Coefficient& cb,
                      std::int64_t eb) {
  u64 sa = 0;
  u64 sb = 0;
  if (fits_u64(ca, sa) && fits_u64(cb, sb)) {
    u64 scaled = 0;
    if (ea >= eb) {
      if (!scale_u64(sa, ea - eb, scaled)) return 1;
      return scaled < sb ? -1 : scaled > sb ? 1 : 0;
    }
    if (!scale_u64(sb, eb - ea, scaled)) return -1;
    return sa < scaled ? -1 : sa > scaled ? 1 : 0;
  }
  const std::int64_t adjusted_a = ea + digit_count(ca) - 1;
  const std::int64_t adjusted_b = eb + digit_count(cb) - 1;
  if (adjusted_a != adjusted_b) return adjusted_a < adjusted_b ? -1 : 1;
  // Equal adjusted exponents: the exponents differ by no more than the digit counts.
  const int order = ea >= eb ? Coefficient(ca * pow10(ea - eb)).compare(cb)
                             : ca.compare(Coefficient(cb * pow10(eb - ea)));
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// -1, 0 or 1; neither operand is not-a-number.
int compare(const Decimal& a, const Decimal& b) {
  if (a.is_infinite() || b.is_infinite()) {
    const int rank_a = a.is_infinite() ? (a.is_negative() ? -1 : 1) : 0;
    const int rank_b = b.is_infinite() ? (b.is_negative() ? -1 : 1) : 0;
    return rank_a < rank_b ? -1 : rank_a > rank_b ? 1 : 0;
  }
  const int sign_a = a.is_zero() ? 0 : (a.is_negative() ? -1 : 1);
  const int sign_b = b.is_zero() ? 0 : (b.is_negative() ? -1 : 1);
  if (sign_a != sign_b) return sign_a < sign_b ? -1 : 1;
  if (sign_a == 0) return 0;
  const int magnitude =
      compare_magnitude(a.coefficient(), a.exponent(), b.coefficient(), b.exponent());
  return sign_a > 0 ? magnitude : -magnitude;
}

// The decimal digits of c, without leading zeros, in `buffer` when they fit.
class Digits {
 public:
  explicit Digits(const Coefficient& c) {
    u64 small = 0;
    if (fits_u64(c, small)) {
      const auto result = std::to_chars(buffer_.data(), buffer_.data() + buffer_.size(), small);
      view_ =
          std::string_view(buffer_.data(), static_cast<std::size_t>(result.ptr - buffer_.data()));
    } else {
      long_ = c.str();
      view_ = long_;
    }
  }
  std::string_view view() const { return view_; }

 private:
  std::array<char, 24> buffer_;
  std::string long_;
  std::string_view view_;
};

// ---- Reading text ----

// The Unicode White_Space characters.
constexpr bool is_white_space(char32_t cp) {
  return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

char lower_ascii(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower_ascii(text[i]) != word[i]) return false;
  }
  return true;
}

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

[[noreturn]] void invalid_number() { throw InvalidInput("not a decimal number"); }

// Every digit of `first` then of `second`, leading zeros skipped, as a coefficient.
Coefficient read_coefficient(std::string_view first, std::string_view second) {
  std::size_t skip = 0;
  while (skip < first.size() && first[skip] == '0') ++skip;
  first.remove_prefix(skip);
  if (first.empty()) {
    skip = 0;
    while (skip < second.size() && second[skip] == '0') ++skip;
    second.remove_prefix(skip);
  }
  if (first.size() + second.size() <= 19) {
    u64 value = 0;
    for (const char ch : first) value = value * 10 + static_cast<u64>(ch - '0');
    for (const char ch : second) value = value * 10 + static_cast<u64>(ch - '0');
    return value;
  }
  // Long coefficients: 19 digits at a time.
  Coefficient value = 0;
  u64 chunk = 0;
  std::size_t chunk_digits = 0;
  const auto take = [&](std::string_view part) {
    for (const char ch : part) {
      chunk = chunk * 10 + static_cast<u64>(ch - '0');
      if (++chunk_digits == 19) {
        value *= POW10[19];
        value += chunk;
        chunk = 0;
        chunk_digits = 0;
      }
    }
  };
  take(first);
  take(second);
  if (chunk_digits > 0) {
    value *= POW10[chunk_digits];
    value += chunk;
  }
  return value;
}

// Reads a text with no white space at its ends and no underscores.
Decimal read_clean(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size()) invalid_number();

  if (!is_digit(s[i]) && s[i] != '.') {
    const std::string_view word = s.substr(i);
    if (word.size() == 3 && starts_with_word(word, "inf")) return Decimal::infinity(negative);
    if (word.size() == 8 && starts_with_word(word, "infinity")) return Decimal::infinity(negative);
    if (starts_with_word(word, "nan") && all_digits(word.substr(3))) return Decimal::nan(negative);
    if (starts_with_word(word, "snan") && all_digits(word.substr(4))) return Decimal::nan(negative);
    invalid_number();
  }

  const std::size_t whole_start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  const std::string_view whole = s.substr(whole_start, i - whole_start);
  std::string_view fraction;
  if (i < s.size() && s[i] == '.') {
    const std::size_t fraction_start = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    fraction = s.substr(fraction_start, i - fraction_start);
  }
  if (whole.empty() && fraction.empty()) invalid_number();

  // The written exponent saturates well beyond the limit, so that what follows
  // stays within 64 bits and still refuses it.
  constexpr std::int64_t SATURATED = 4 * MAX_EXPONENT;
  std::int64_t written = 0;
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') invalid_number();
    ++i;
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exponent_negative = s[i] == '-';
      ++i;
    }
    if (i == s.size()) invalid_number();
    for (; i < s.size(); ++i) {
      if (!is_digit(s[i])) invalid_number();
      if (written < SATURATED) {
        written = written > (SATURATED - 9) / 10 ? SATURATED : written * 10 + (s[i] - '0');
      }
    }
    if (exponent_negative) written = -written;
  }
  // A text of more than MAX_EXPONENT characters cannot be held in memory.
  const auto fraction_digits = static_cast<std::int64_t>(fraction.size());
  const std::int64_t exponent = written - fraction_digits;
  if (exponent > MAX_EXPONENT || exponent < -MAX_EXPONENT) {
    throw InvalidInput("exponent out of range");
  }
  return Decimal(negative, read_coefficient(whole, fraction), exponent);
}

// Reads `text`; a typed text also drops spaces inside and takes "," for ".".
Decimal read(std::string_view text, bool typed) {
  text = strip_white_space(text);
  // Short texts are cleaned on the stack; long ones on the heap.
  std::array<char, 64> stack;
  std::string heap;
  char* out = stack.data();
  if (text.size() > stack.size()) {
    heap.resize(text.size());
    out = heap.data();
  }
  std::size_t length = 0;
  for (char ch : text) {
    if (ch == '_' || (typed && ch == ' ')) continue;
    if (typed && ch == ',') ch = '.';
    out[length++] = ch;
  }
  return read_clean(std::string_view(out, length));
}

}  // namespace

Decimal::Decimal(bool negative, Coefficient coefficient, std::int64_t exponent)
    : negative_(negative), coefficient_(std::move(coefficient)), exponent_(exponent) {
  if (coefficient_.sign() < 0) throw std::invalid_argument("negative decimal coefficient");
  if (exponent_ > MAX_EXPONENT || exponent_ < -MAX_EXPONENT) {
    throw std::invalid_argument("decimal exponent out of range");
  }
}

Decimal Decimal::infinity(bool negative) {
  Decimal d;
  d.kind_ = Kind::infinity;
  d.negative_ = negative;
  return d;
}

Decimal Decimal::nan(bool negative) {
  Decimal d;
  d.kind_ = Kind::nan;
  d.negative_ = negative;
  return d;
}

std::string Decimal::to_string() const {
  if (is_nan()) return negative_ ? "-NaN" : "NaN";
  if (is_infinite()) return negative_ ? "-Infinity" : "Infinity";

  const Digits digits(coefficient_);
  const std::string_view d = digits.view();
  const auto n = static_cast<std::int64_t>(d.size());
  const std::int64_t adjusted = exponent_ + n - 1;
  std::string out;
  if (negative_) out += '-';
  if (exponent_ <= 0 && adjusted >= -6) {
    if (exponent_ == 0) {
      out += d;
    } else {
      const std::int64_t after = -exponent_;  // at most n + 5
      if (n > after) {
        out += d.substr(0, static_cast<std::size_t>(n - after));
        out += '.';
        out += d.substr(static_cast<std::size_t>(n - after));
      } else {
        out += "0.";
        out.append(static_cast<std::size_t>(after - n), '0');
        out += d;
      }
    }
    return out;
  }
  out += d[0];
  if (n > 1) {
    out += '.';
    out += d.substr(1);
  }
  out += adjusted >= 0 ? "E+" : "E-";
  std::array<char, 24> buffer;
  const u64 magnitude =
      adjusted >= 0 ? static_cast<u64>(adjusted) : static_cast<u64>(-(adjusted + 1)) + 1;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
  out.append(buffer.data(), result.ptr);
  return out;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  if (a.is_nan()) return Decimal::nan(a.is_negative());
  if (b.is_nan()) return Decimal::nan(b.is_negative());
  if (a.is_infinite()) {
    if (b.is_infinite() && a.is_negative() != b.is_negative()) return Decimal::nan();
    return a;
  }
  if (b.is_infinite()) return b;

  u64 ca = 0;
  u64 cb = 0;
  if (fits_u64(a.coefficient_, ca) && fits_u64(b.coefficient_, cb)) {
    const std::int64_t e = std::min(a.exponent_, b.exponent_);
    u64 xa = 0;
    u64 xb = 0;
    if (scale_u64(ca, a.exponent_ - e, xa) && scale_u64(cb, b.exponent_ - e, xb)) {
      if (a.negative_ == b.negative_) {
        const u64 sum = xa + xb;
        if (sum >= xa) return Decimal(a.negative_, sum, e);
      } else if (xa >= xb) {
        return Decimal(a.negative_ && xa != xb, xa - xb, e);
      } else {
        return Decimal(b.negative_, xb - xa, e);
      }
    }
  }
  return add_general(a.negative_, a.coefficient_, a.exponent_, b.negative_, b.coefficient_,
                     b.exponent_);
}

Decimal operator-(const Decimal& value) {
  if (value.is_nan()) return value;
  if (value.is_zero()) return Decimal(false, value.coefficient_, value.exponent_);
  Decimal negated = value;
  negated.negative_ = !value.negative_;
  return negated;
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  if (a.is_nan()) return Decimal::nan(a.is_negative());
  if (b.is_nan()) return Decimal::nan(b.is_negative());
  const bool negative = a.negative_ != b.negative_;
  if (a.is_infinite() || b.is_infinite()) {
    if (a.is_zero() || b.is_zero()) return Decimal::nan();
    return Decimal::infinity(negative);
  }
  // Both exponents lie within ±MAX_EXPONENT, so their sum cannot overflow.
  const std::int64_t e = a.exponent_ + b.exponent_;
  u64 ca = 0;
  u64 cb = 0;
  if (fits_u64(a.coefficient_, ca) && fits_u64(b.coefficient_, cb) && e >= -MAX_EXPONENT &&
      e <= MAX_EXPONENT && (ca == 0 || cb <= std::numeric_limits<u64>::max() / ca)) {
    return Decimal(negative, ca * cb, e);
  }
  return finish(negative, a.coefficient_ * b.coefficient_, e);
}

Decimal Decimal::divided_by_100() const {
  if (is_nan()) return nan(negative_);
  if (is_infinite()) return infinity(negative_);
  u64 c = 0;
  if (fits_u64(coefficient_, c) && exponent_ - 2 >= -MAX_EXPONENT) {
    if (c % 100 == 0) return Decimal(negative_, c / 100, exponent_);
    if (c % 10 == 0) return Decimal(negative_, c / 10, exponent_ - 1);
    return Decimal(negative_, c, exponent_ - 2);
  }
  Coefficient quotient;
  Coefficient remainder;
  boost::multiprecision::divide_qr(coefficient_, Coefficient(100), quotient, remainder);
  if (remainder == 0) return finish(negative_, std::move(quotient), exponent_);
  boost::multiprecision::divide_qr(coefficient_, Coefficient(10), quotient, remainder);
  if (remainder == 0) return finish(negative_, std::move(quotient), exponent_ - 1);
  return finish(negative_, coefficient_, exponent_ - 2);
}

bool operator==(const Decimal& a, const Decimal& b) {
  if (a.is_nan() || b.is_nan()) return false;
  return compare(a, b) == 0;
}

std::partial_ordering operator<=>(const Decimal& a, const Decimal& b) {
  if (a.is_nan() || b.is_nan()) return std::partial_ordering::unordered;
  const int order = compare(a, b);
  if (order < 0) return std::partial_ordering::less;
  if (order > 0) return std::partial_ordering::greater;
  return std::partial_ordering::equivalent;
}

std::string_view strip_white_space(std::string_view text) {
  while (!text.empty()) {
    std::string_view rest = text;
    if (!is_white_space(next_code_point(rest))) break;
    text = rest;
  }
  while (!text.empty()) {
    // The last code point begins at the last byte that is no continuation byte.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::string_view last = text.substr(start);
    if (!is_white_space(next_code_point(last)) || !last.empty()) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

Decimal parse_decimal(std::string_view text) { return read(text, false); }

Decimal parse_typed_number(std::string_view text) { return read(text, true); }

Decimal money(const Decimal& value) {
  if (!value.is_finite()) throw InvalidInput("not a finite amount");
  const std::int64_t e = value.exponent();
  u64 c = 0;
  if (fits_u64(value.coefficient(), c)) {
    // A zero result is always "0.00": a sign on it would only say how it was typed.
    if (e >= -2) {
      u64 scaled = 0;
      if (c == 0) return Decimal(false, 0, -2);
      if (scale_u64(c, e + 2, scaled)) return Decimal(value.is_negative(), scaled, -2);
    } else {
      // Every 64-bit coefficient is below half a hundredth once 20 or more digits go.
      if (-2 - e >= 20) return Decimal(false, 0, -2);
      const u64 unit = POW10[static_cast<std::size_t>(-2 - e)];
      u64 quotient = c / unit;
      if (c % unit >= unit / 2) ++quotient;
      return Decimal(value.is_negative() && quotient != 0, quotient, -2);
    }
  }

  static const Coefficient LIMIT = pow10(28);  // 10^26 in hundredths
  const Coefficient& coefficient = value.coefficient();
  if (coefficient == 0) return Decimal(false, 0, -2);
  const std::int64_t n = digit_count(coefficient);
  Coefficient rounded;
  if (e >= -2) {
    // Compare magnitudes first: 10^(e + 2) may be far too large to build.
    if (e + n - 1 >= 26) throw InvalidInput("amount too large");
    rounded = coefficient * pow10(e + 2);
  } else {
    rounded = drop_digits(coefficient, -2 - e, n, Ties::away_from_zero);
    if (rounded >= LIMIT) throw InvalidInput("amount too large");
  }
  const bool negative = value.is_negative() && rounded != 0;
  return Decimal(negative, std::move(rounded), -2);
}

Decimal money(std::string_view text) { return money(parse_decimal(text)); }

std::string fmt(const Decimal& value) {
  const Decimal rounded = money(value);
  const Digits digits(rounded.coefficient());
  std::string_view d = digits.view();
  // At least one digit before the point: 5 hundredths are "0.05".
  std::array<char, 3> padded{'0', '0', '0'};
  if (d.size() < 3) {
    std::copy(d.begin(), d.end(), padded.end() - static_cast<std::ptrdiff_t>(d.size()));
    d = std::string_view(padded.data(), padded.size());
  }
  const std::size_t whole = d.size() - 2;
  // Sign, the whole part with a space per group of three, point, two digits:
  // at most 1 + 26 + 8 + 3 characters, since money keeps below 10^26.
  std::array<char, 48> out;
  std::size_t at = 0;
  if (rounded.is_negative()) out[at++] = '-';
  for (std::size_t i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) out[at++] = ' ';
    out[at++] = d[i];
  }
  out[at++] = '.';
  out[at++] = d[whole];
  out[at++] = d[whole + 1];
  return std::string(out.data(), at);
}

std::string fmt(std::string_view text) { return fmt(parse_decimal(text)); }

std::optional<Decimal> stored_amount(std::string_view text) {
  try {
    Decimal value = parse_decimal(text);
    if (value.is_finite()) return value;
  } catch (const InvalidInput&) {
  }
  return std::nullopt;
}

Decimal stored_number(std::string_view text) {
  try {
    return parse_decimal(text);
  } catch (const InvalidInput&) {
    return parse_typed_number(text);
  }
}

std::string display_amount(const Decimal& value) {
  try {
    return fmt(value);
  } catch (const InvalidInput&) {
    return value.to_string();
  }
}

std::string display_amount(std::string_view stored) {
  try {
    return fmt(parse_decimal(stored));
  } catch (const InvalidInput&) {
    return std::string(stored);
  }
}

namespace {

// At most this many digits are written out by shortest and plain_text.
constexpr std::int64_t PLAIN_DIGITS = 40;

}  // namespace

Decimal shortest(const Decimal& value) {
  if (!value.is_finite()) return value;
  if (value.is_zero()) return Decimal();
  Coefficient coefficient = value.coefficient();
  std::int64_t exponent = value.exponent();
  const std::int64_t digits = digit_count(coefficient);
  if (exponent > 0) {
    if (digits + exponent > PLAIN_DIGITS) return value;
    return Decimal(value.is_negative(), coefficient * pow10(exponent), 0);
  }
  if (digits - exponent > PLAIN_DIGITS) return value;
  while (exponent < 0 && coefficient % 10 == 0) {
    coefficient /= 10;
    ++exponent;
  }
  return Decimal(value.is_negative(), std::move(coefficient), exponent);
}

std::string plain_text(const Decimal& value) {
  if (!value.is_finite()) return value.to_string();
  const std::int64_t digits = digit_count(value.coefficient());
  const std::int64_t exponent = value.exponent();
  if (exponent > 0 || digits - exponent > PLAIN_DIGITS) return value.to_string();
  const Digits written(value.coefficient());
  const std::string text(written.view());
  std::string out = value.is_negative() ? "-" : "";
  if (exponent == 0) return out + text;
  const auto after = static_cast<std::size_t>(-exponent);
  if (text.size() > after) {
    return out + text.substr(0, text.size() - after) + "." + text.substr(text.size() - after);
  }
  return out + "0." + std::string(after - text.size(), '0') + text;
}

std::string serial_number(std::int64_t id) {
  std::array<char, 24> digits;
  const u64 magnitude = id < 0 ? static_cast<u64>(-(id + 1)) + 1 : static_cast<u64>(id);
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
  const auto n = static_cast<std::size_t>(result.ptr - digits.data());
  std::string out;
  if (id < 0) out += '-';
  if (n < 3) out.append(3 - n, '0');
  out.append(digits.data(), n);
  return out;
}

}  // namespace fakturi
