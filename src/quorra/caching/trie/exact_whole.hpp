// The short records keep a prediction as a small whole number: only a value
// that reads back as the very same double may be kept so, or a record would
// hand back another prediction than the one written.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

namespace quorra::caching::trie {

// x as a whole number below limit when that reads back as x bit for bit (so
// not -0), else nothing.
[[nodiscard]] inline std::optional<std::uint32_t> exact_whole(double x, std::uint32_t limit) {
    if (!(x >= 0.0 && x < static_cast<double>(limit))) {
        return std::nullopt;
    }
    const auto whole = static_cast<std::uint32_t>(x);
    if (std::bit_cast<std::uint64_t>(static_cast<double>(whole)) != std::bit_cast<std::uint64_t>(x)) {
        return std::nullopt;
    }
    return whole;
}

}  // namespace quorra::caching::trie
