// `data::cover`: the training arrays of a binary-feature fit turned into the
// core's Cover (one bitset per feature column, one per class, every row
// covered), after checking that every feature value is 0 or 1 and that the
// labels match the rows and are encoded 0..k-1 with every class present.
// Runs with the interpreter lock held, before the search releases it.
#pragma once

#include <cstdint>
#include <expected>

#include "native/binding/numpy.hpp"
#include "native/quorra/data/cover_error.hpp"
#include "quorra/cover/cover.hpp"

namespace native::quorra::data {

using Features = binding::ArrayView<double, 2>;
using Labels = binding::ArrayView<std::int64_t, 1>;

// The cover of x (rows by feature columns) and, when y is not null, its
// labels; no class bitsets without labels. The first failed check, in the order of
// CoverError's kinds, is the result otherwise.
std::expected<::quorra::cover::Cover, CoverError> convert(const Features& x, const Labels* y);

// As convert, raising the failure as ValueError with its message.
::quorra::cover::Cover cover(const Features& x, const Labels* y);

}  // namespace native::quorra::data
