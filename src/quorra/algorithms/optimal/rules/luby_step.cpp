// The Luby term recurrence: term n is 2^(k-1) when n + 1 = 2^k, and
// otherwise repeats the term n - 2^floor(log2 n) of the sequence so far.
#include "quorra/algorithms/optimal/rules/luby_step.hpp"

#include <bit>

#include "platform/invariant.hpp"

namespace quorra::algorithms::optimal::rules {

std::uint64_t Luby::next() {
    const std::uint64_t r = current_;
    n_ += 1;
    // n starts at 1, so from here on it is at least 2: n + 1 = 2^k has k >= 2
    // and the logarithm is never taken of 0.
    platform::require(n_ >= 2, "Luby sequence: term count below 2");
    std::uint64_t term = 0;
    if (std::has_single_bit(n_ + 1)) {
        term = std::uint64_t{1} << (std::countr_zero(n_ + 1) - 1);
    } else {
        const std::uint64_t index = n_ - std::bit_floor(n_);
        platform::require(index < seq_.size(), "Luby sequence: index outside the sequence");
        term = seq_[index];
    }
    seq_.push_back(term);
    current_ += term * unit_;
    return r;
}

}  // namespace quorra::algorithms::optimal::rules
