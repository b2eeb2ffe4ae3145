// The training arrays of a RawConTree fit turned into the continuous core's
// Dataset, with the interpreter lock held. Here are checked what the core
// cannot see (the row count of both arrays, their memory layout, the sign of
// the labels); the values and the label range are the core's to check.
#pragma once

#include <cstdint>

#include "native/binding/numpy.hpp"
#include "native/contree/core.hpp"

namespace native::contree {

using Features = binding::ArrayView<double, 2>;
using Labels = binding::ArrayView<std::int64_t, 1>;

// The dataset of x (rows by features, C-contiguous) and y (one label per
// row, contiguous, each 0 or more); ValueError with the first failed
// check's text otherwise, the core's DatasetError texts included.
core::Dataset dataset(const Features& x, const Labels& y);

}  // namespace native::contree
