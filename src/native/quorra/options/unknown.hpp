// The failure of an option string that matches none of its accepted values:
// ValueError "unknown {option} {value}; expected one of {accepted}", the value
// shown double-quoted with escapes so that white space and control
// characters in it are visible.
#pragma once

#include <string>
#include <string_view>

namespace native::quorra::options {

// The value as a double-quoted literal: quote and backslash escaped, tab,
// line feed and carriage return as \t \n \r, other control characters as
// \xHH (C0, DEL and the C1 range), a lone surrogate as \uXXXX.
std::string quoted(std::string_view value);

// The value with each lone surrogate written \udXXX, as Python writes it,
// and every other byte unchanged: text that a message can hold. The
// continuous classes show their refused option words this way.
std::string surrogates_escaped(std::string_view value);

// Raises the ValueError.
[[noreturn]] void unknown(std::string_view option, std::string_view value, std::string_view accepted);

}  // namespace native::quorra::options
