// Message building without <format> (not in g++ 12): `binding::text(...)`
// concatenates strings and integers in decimal.
//
//   binding::text("node ", i, " has a child outside the tree")
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace native::binding {

namespace detail {
// Strings of every kind (literals, std::string, string_view) come through
// their conversion to string_view.
inline void append_text(std::string& out, std::string_view part) { out.append(part); }
template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
void append_text(std::string& out, I value) {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}
}  // namespace detail

template <class... Parts>
std::string text(const Parts&... parts) {
    std::string out;
    (detail::append_text(out, parts), ...);
    return out;
}

}  // namespace native::binding
