// Cover operations: the branch stack over the reversible row set, and the
// listing of covered rows for error functions that take row indices.
#include "quorra/cover/cover.hpp"

#include <bit>
#include <utility>

#include "platform/invariant.hpp"

namespace quorra::cover {

Cover::Cover(std::vector<bitsets::Bitset> attributes, std::vector<bitsets::Bitset> labels, std::uint64_t n_rows)
    : attributes_(std::move(attributes)),
      labels_(std::move(labels)),
      rows_(n_rows),
      n_rows_(n_rows) {
    // The word loops read the feature and class words at every active word
    // without a bound check, so every bitset must reach the last row.
    for (const auto& bits : attributes_) {
        platform::require(bits.word_count() >= rows_.word_count(), "Bitset has fewer words than the cover");
    }
    for (const auto& bits : labels_) {
        platform::require(bits.word_count() >= rows_.word_count(), "Bitset has fewer words than the cover");
    }
    rows_.save_level();
}

const bitsets::Bitset& Cover::attribute_of(Item item) const {
    const std::uint64_t feature = feature_of(item);
    platform::require(feature < attributes_.size(), "Feature index out of range");
    return attributes_[static_cast<std::size_t>(feature)];
}

std::uint64_t Cover::count_if_branch_on(Item item) const {
    return rows_.count_and(attribute_of(item), value_of(item));
}

std::uint64_t Cover::labels_count_if_branch_on(Item item, std::vector<std::uint64_t>& buffer) const {
    return rows_.count_and_intersect_into(attribute_of(item), value_of(item), labels_, buffer);
}

std::uint64_t Cover::branch_on(Item item) {
    const bitsets::Bitset& mask = attribute_of(item);
    history_.push_back(item);
    return rows_.intersect(mask, value_of(item));
}

void Cover::backtrack() {
    if (history_.empty()) [[unlikely]] {
        platform::broken_invariant("No backtrack when at root");
    }
    history_.pop_back();
    rows_.restore_level();
}

void Cover::labels_count_with_buffer(std::vector<std::uint64_t>& buffer) const {
    rows_.count_intersect_into(labels_, buffer);
}

std::vector<std::uint64_t> Cover::row_indices() const {
    std::vector<std::uint64_t> out;
    out.reserve(static_cast<std::size_t>(count()));
    const auto index = rows_.index();
    const std::size_t active = rows_.limit();
    for (std::size_t i = 0; i < active; ++i) {
        const std::uint64_t w = index[i];
        for (std::uint64_t bits = rows_.word(static_cast<std::size_t>(w)); bits != 0; bits &= bits - 1) {
            out.push_back(64 * w + static_cast<std::uint64_t>(std::countr_zero(bits)));
        }
    }
    return out;
}

}  // namespace quorra::cover
