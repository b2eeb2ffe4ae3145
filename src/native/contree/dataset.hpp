// The training arrays of a RawConTree fit turned into the continuous core's
// Dataset, with the interpreter lock held. Here are checked what the core
// cannot see (the row count of both arrays, their memory layout, the sign of
// the labels); the values and the label range are the core's to check.
#pragma once

#include <cstdint>
#include <vector>

#include "native/binding/numpy.hpp"
#include "native/contree/core.hpp"

namespace native::contree {

using Features = binding::ArrayView<double, 2>;
using Labels = binding::ArrayView<std::int64_t, 1>;

// What a fit searches: the dataset, whose classes are the labels present in
// y numbered densely in ascending order, and each such class's label.
struct Training {
    core::Dataset data;
    std::vector<std::uint64_t> labels;
};

// The training set of x (rows by features, C-contiguous) and y (one label
// per row, contiguous, each 0 or more); ValueError with the first failed
// check's text otherwise, the core's DatasetError texts included.
Training dataset(const Features& x, const Labels& y);

// Writes the labels of y back into a tree found on `training`.
void restore_labels(core::Tree& tree, const Training& training);

}  // namespace native::contree
