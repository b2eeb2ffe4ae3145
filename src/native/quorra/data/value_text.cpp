// The shortest round-trip digits come from std::to_chars in scientific form;
// they are then placed around the decimal point by the exponent. (The fixed
// form of std::to_chars is not used: for large whole numbers it prefers the
// exact integer, so 1e23 would read 99999999999999991611392.)
#include "native/quorra/data/value_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/invariant.hpp"

namespace native::quorra::data {

std::string value_text(double value) {
    if (std::isnan(value)) {
        return "NaN";  // whatever its sign bit
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    std::array<char, 64> buffer;
    auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    platform::require(error == std::errc(), "Scientific notation of a double does not fit its buffer");

    // [-]d[.ddd]e(+|-)xx
    std::string_view written(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    std::string out;
    if (written.front() == '-') {
        out += '-';
        written.remove_prefix(1);
    }
    const std::size_t e = written.find('e');
    std::string digits;
    for (char c : written.substr(0, e)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    std::string_view exponent_text = written.substr(e + 1);
    if (exponent_text.front() == '+') {
        exponent_text.remove_prefix(1);
    }
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // Digits before the decimal point.
    const long point = static_cast<long>(exponent) + 1;
    const auto count = static_cast<long>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
    return out;
}

}  // namespace native::quorra::data
