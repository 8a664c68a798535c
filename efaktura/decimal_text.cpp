#include "efaktura/decimal_text.h"

#include <algorithm>

namespace fakturi::efaktura {
namespace {

using Coefficient = Decimal::Coefficient;

Coefficient power_of_ten(std::int64_t k) {
  Coefficient p = 1;
  for (std::int64_t i = 0; i < k; ++i) p *= 10;
  return p;
}

// The document's numbers have at most a few dozen digits; a stored text with
// an exponent far beyond that (1E-999999999) is refused rather than expanded.
constexpr std::int64_t LONGEST_EXPONENT = 100;

void require_finite(const Decimal& value) {
  if (!value.is_finite()) throw InvalidInput("Бројот не е конечен.");
  if (value.exponent() > LONGEST_EXPONENT || value.exponent() < -LONGEST_EXPONENT)
    throw InvalidInput("Бројот има премногу цифри.");
}

}  // namespace

Decimal round_half_up(const Decimal& value, int places) {
  require_finite(value);
  if (value.exponent() >= -places) return value;
  const std::int64_t drop = -places - value.exponent();
  const Coefficient divisor = power_of_ten(drop);
  Coefficient kept = value.coefficient() / divisor;
  const Coefficient rest = value.coefficient() % divisor;
  if (rest * 2 >= divisor) ++kept;
  return Decimal(value.is_negative() && kept != 0, kept, -places);
}

Decimal magnitude(const Decimal& value) { return value.is_negative() ? -value : value; }

int decimal_places(const Decimal& value) {
  return value.exponent() < 0 ? static_cast<int>(-value.exponent()) : 0;
}

std::string json_number(const Decimal& value) {
  require_finite(value);
  if (value.coefficient() == 0) return "0";
  std::string digits = value.coefficient().str();
  const std::int64_t exponent = value.exponent();
  std::string text;
  if (exponent >= 0) {
    text = digits + std::string(static_cast<std::size_t>(exponent), '0');
  } else {
    const auto places = static_cast<std::size_t>(-exponent);
    if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
    std::string whole = digits.substr(0, digits.size() - places);
    std::string fraction = digits.substr(digits.size() - places);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    text = fraction.empty() ? whole : whole + "." + fraction;
  }
  return value.is_negative() ? "-" + text : text;
}

}  // namespace fakturi::efaktura
