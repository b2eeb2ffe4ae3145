// The comparison runs over the bitsets' words: one pass over the data at
// 1/64 of the feature matrix's size.
#include "native/quorra/dl85/same_data.hpp"

#include <algorithm>

#include "native/binding/text.hpp"

namespace native::quorra::dl85 {

namespace {

// Two covers are compared in steps, and the first difference ends the comparison with a message,
// so the text names one mismatch even when several exist. The counts come first because they cost
// almost nothing next to a pass over the words, and their messages can show both numbers.
constexpr const char* prefix = "this search continues on the data of its first fit";

bool same_bitsets(std::span<const ::quorra::bitsets::Bitset> a, std::span<const ::quorra::bitsets::Bitset> b) {
    // Equality goes by position, so the same bitsets in another order count as different, as they
    // must where a feature is known by its index. Spans of unequal length differ.
    return std::ranges::equal(a, b);
}

}  // namespace

std::optional<std::string> data_mismatch(const ::quorra::cover::Cover& first, const ::quorra::cover::Cover& fresh) {
    if (first.n_rows() != fresh.n_rows() || first.n_attributes() != fresh.n_attributes()) {
        return binding::text(prefix, ", which had ", first.n_rows(), " rows and ", first.n_attributes(),
                             " features; X has ", fresh.n_rows(), " rows and ", fresh.n_attributes(), " features");
    }
    // A cover has one label bitset per class: none without labels.
    if (first.n_classes() != fresh.n_classes()) {
        // Equal counts never get here, so at most one side is zero. With 3 classes first and 0
        // now, the message ends in "which had 3 classes; y is None".
        if (first.n_classes() == 0) {
            return binding::text(prefix, ", which had no labels; y has ", fresh.n_classes(), " classes");
        }
        if (fresh.n_classes() == 0) {
            return binding::text(prefix, ", which had ", first.n_classes(), " classes; y is None");
        }
        return binding::text(prefix, ", which had ", first.n_classes(), " classes; y has ", fresh.n_classes(),
                             " classes");
    }
    if (!same_bitsets(first.attributes(), fresh.attributes())) {
        return binding::text(prefix, "; X holds other values");
    }
    // Two covers without labels both have empty spans here, which compare equal and lead to
    // nullopt.
    if (!same_bitsets(first.labels(), fresh.labels())) {
        return binding::text(prefix, "; y holds other labels");
    }
    return std::nullopt;
}

}  // namespace native::quorra::dl85
