// The few decimal operations the e-invoice document needs beyond core's:
// rounding half up to any number of places, the magnitude, and the plain
// text the document's numbers are written in.
#pragma once

#include "core/amounts.h"

#include <string>

namespace fakturi::efaktura {

// `value` rounded half away from zero to `places` decimals; a value with no
// more decimals than that is returned unchanged in form.
// Throws InvalidInput for infinities and not-a-number values.
Decimal round_half_up(const Decimal& value, int places);

// |value|.
Decimal magnitude(const Decimal& value);

// The number of decimals `value` is written with (0 for 1E+2).
int decimal_places(const Decimal& value);

// The value as the text of a JSON number: no exponent, trailing zeros after the point
// dropped, no sign on a zero (254.24, 300, -35.3882, 0).
// Throws InvalidInput for infinities and not-a-number values.
std::string json_number(const Decimal& value);

}  // namespace fakturi::efaktura
