// The order of a VAT breakdown by rate, shared by the invoice's page and the
// reports of a period, so that both list the rates alike.
#pragma once

#include "core/amounts.h"

#include <string_view>

namespace fakturi {

// True when the breakdown row of rate value `a` comes before that of `b`:
// smaller values first; a not-a-number rate (never stored) last. A strict weak
// order meant for std::stable_sort, so that rates of equal value (18 and 18.0)
// keep the order in which they were first met.
bool breakdown_before(const Decimal& a, const Decimal& b);

// The text of the breakdown row that an item of rate text `rate` joins: the
// text itself, but a zero with a minus sign loses the sign ("-0" joins "0",
// "-0.0" joins "0.0"). Throws InvalidInput, as dec does, for a text that starts
// with "-" and is no number.
std::string_view breakdown_rate(std::string_view rate);

}  // namespace fakturi
