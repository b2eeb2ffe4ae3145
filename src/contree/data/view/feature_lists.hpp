// One list of unsigned 64-bit values per feature, kept in a single buffer:
// a view's positions and split indices are F lists each, and a split makes
// two views per evaluated threshold, so two allocations per kind of list
// instead of one per feature. Lists are read as spans: lists[f][k].
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/invariant.hpp"

namespace contree::data::view {

class FeatureLists {
public:
    FeatureLists() = default;

    // `features` empty lists.
    explicit FeatureLists(std::uint64_t features) : offsets_(features + 1, 0) {}

    // `features` lists of `each` entries, to be written through `list`.
    [[nodiscard]] static FeatureLists uniform(std::uint64_t features, std::uint64_t each) {
        FeatureLists lists;
        lists.values_.resize(features * each);
        lists.offsets_.resize(features + 1);
        for (std::uint64_t f = 0; f <= features; ++f) {
            lists.offsets_[f] = f * each;
        }
        return lists;
    }

    [[nodiscard]] std::uint64_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }
    [[nodiscard]] bool empty() const { return size() == 0; }

    [[nodiscard]] std::span<const std::uint64_t> operator[](std::uint64_t f) const {
        platform::require(f < size(), "feature outside the view");
        return {values_.data() + offsets_[f], values_.data() + offsets_[f + 1]};
    }

    // Writable entries of list f (for lists made by `uniform`).
    [[nodiscard]] std::span<std::uint64_t> list(std::uint64_t f) {
        platform::require(f < size(), "feature outside the view");
        return {values_.data() + offsets_[f], values_.data() + offsets_[f + 1]};
    }

    // Building list after list: start with `builder(features)`, append to
    // the current list, close it; lists are filled in feature order.
    [[nodiscard]] static FeatureLists builder(std::uint64_t features, std::uint64_t reserve) {
        FeatureLists lists;
        lists.values_.reserve(reserve);
        lists.offsets_.reserve(features + 1);
        lists.offsets_.push_back(0);
        return lists;
    }
    void push(std::uint64_t value) { values_.push_back(value); }
    void append(std::span<const std::uint64_t> values) { values_.insert(values_.end(), values.begin(), values.end()); }
    void close_list() { offsets_.push_back(values_.size()); }
    // Entries appended since the current list began.
    [[nodiscard]] std::uint64_t open_length() const { return values_.size() - offsets_.back(); }

    friend bool operator==(const FeatureLists&, const FeatureLists&) = default;

private:
    std::vector<std::uint64_t> values_;
    // offsets_[f] .. offsets_[f + 1] is list f.
    std::vector<std::uint64_t> offsets_;
};

}  // namespace contree::data::view
