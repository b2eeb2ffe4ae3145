// How a feature value is written in a conversion message: the fewest
// significant digits that read back as the same double, laid out in fixed
// notation (never an exponent: 1e20 is a 1 and twenty zeros, 1e-7 is
// 0.0000001), a whole number without a fractional part, and "NaN", "inf" or
// "-inf" for the values that are not numbers or not finite.
#pragma once

#include <string>

namespace native::quorra::data {

std::string value_text(double value);

}  // namespace native::quorra::data
