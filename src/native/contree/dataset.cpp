// The matrix is read in place: the dataset copies every value into its
// per-feature lists anyway, so a copy here would double the memory of a fit
// for nothing. The one exception is a buffer that is not aligned for double
// (NumPy allows one, from a byte buffer at an odd offset): the core reads
// the values as doubles, so such a matrix is copied into aligned memory
// first, byte for byte.
#include "native/contree/dataset.hpp"

#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "native/binding/error.hpp"
#include "native/binding/text.hpp"

namespace native::contree {

Training dataset(const Features& x, const Labels& y) {
    const auto rows = static_cast<std::uint64_t>(x.rows());
    const auto features = static_cast<std::uint64_t>(x.columns());
    const auto labels = static_cast<std::uint64_t>(y.size());
    if (labels != rows) {
        binding::raise(PyExc_ValueError, binding::text("X has ", rows, " rows but y has ", labels, " labels"));
    }
    if (!x.c_contiguous()) {
        binding::raise(PyExc_ValueError, "X must be a contiguous C-order float64 array");
    }
    if (!y.c_contiguous()) {
        binding::raise(PyExc_ValueError, "y must be a contiguous int64 array");
    }

    // Read element by element: the label buffer may be unaligned as well.
    std::vector<std::uint64_t> classes(labels);
    for (std::uint64_t row = 0; row < labels; ++row) {
        const std::int64_t label = y[static_cast<Py_ssize_t>(row)];
        if (label < 0) {
            binding::raise(PyExc_ValueError, binding::text("row ", row, ": label ", label,
                                                           " is negative; encode labels as 0..n_classes"));
        }
        classes[row] = static_cast<std::uint64_t>(label);
    }

    const std::size_t count = rows * features;
    std::span<const double> values;
    std::vector<double> aligned;
    if (count != 0) {
        if (std::bit_cast<std::uintptr_t>(x.data()) % alignof(double) == 0) {
            values = {reinterpret_cast<const double*>(x.data()), count};
        } else {
            aligned.resize(count);
            std::memcpy(aligned.data(), x.data(), count * sizeof(double));
            values = aligned;
        }
    }
    auto built = core::Dataset::from_rows(values, features, std::span<const std::uint64_t>(classes));
    if (!built) {
        binding::raise(PyExc_ValueError, built.error().message());
    }

    // The searches count every class up to the largest label at every cut,
    // so one stray large label would multiply their time. Numbering the
    // present classes densely keeps their order, and with it every count,
    // Gini sum, tie and tree; the labels go back into the tree at the end.
    std::vector<std::uint64_t> dense(built->num_labels, 0);
    for (const std::uint64_t label : classes) {
        dense[label] = 1;
    }
    std::vector<std::uint64_t> present;
    for (std::uint64_t label = 0; label < dense.size(); ++label) {
        if (dense[label] != 0) {
            dense[label] = present.size();
            present.push_back(label);
        }
    }
    if (present.size() == dense.size()) {
        return {std::move(*built), std::move(present)};
    }
    for (std::uint64_t& label : classes) {
        label = dense[label];
    }
    auto compact = core::Dataset::from_rows(values, features, std::span<const std::uint64_t>(classes));
    if (!compact) {
        binding::raise(PyExc_ValueError, compact.error().message());
    }
    return {std::move(*compact), std::move(present)};
}

void restore_labels(core::Tree& tree, const Training& training) {
    for (core::TreeNode& node : tree.nodes) {
        if (node.label && *node.label < training.labels.size()) {
            node.label = training.labels[*node.label];
        }
    }
}

}  // namespace native::contree
