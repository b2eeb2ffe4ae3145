// Which depth-2 solver answers RawLGDT's lookaheads: "error" (the error
// minimiser) or "information_gain" (the information-gain maximiser), matched
// exactly, without trimming or case folding.
#pragma once

#include <cstdint>
#include <string_view>

namespace native::quorra::lgdt {

enum class Criterion : std::uint8_t { error = 0, information_gain = 1 };

// The criterion named by `text`; the unknown-option ValueError otherwise.
Criterion parse_criterion(std::string_view text);

}  // namespace native::quorra::lgdt
