// `apply` from Python: argument conversion, the copy and checks of the tree
// arrays with the interpreter lock held, then the walk without it.
//
// The walk reads a private copy of the tree arrays, not the caller's buffers:
// while the lock is released another thread may write those arrays, and a
// link changed after the checks would send the walk out of bounds. The matrix
// is read in place (a copy would cost as much as the walk); its shape and
// strides are fixed for the call, so a concurrent write changes values, never
// addresses.
#include "native/tree/apply.hpp"

#include <utility>
#include <vector>

#include "native/binding/error.hpp"
#include "native/binding/gil.hpp"
#include "native/binding/numpy.hpp"
#include "native/tree/nodes.hpp"
#include "native/tree/walk.hpp"

namespace native::tree {

const char apply_doc[] =
    "apply(children_left, children_right, feature, threshold, x)\n"
    "--\n"
    "\n"
    "The index of the leaf each row of `x` reaches. A row goes left when\n"
    "`x[feature] <= threshold`, as in scikit-learn.\n"
    "\n"
    "The arrays are checked before the walk, so a malformed tree is a\n"
    "`ValueError` rather than an out-of-bounds read.";

namespace {

constexpr binding::Signature<5> signature{
    "apply", {"children_left", "children_right", "feature", "threshold", "x"}, 5};

using Links = binding::ArrayView<std::int64_t, 1>;
using Thresholds = binding::ArrayView<double, 1>;
using Matrix = binding::ArrayView<double, 2>;

[[noreturn]] void raise(const TreeError& error) { binding::raise(PyExc_ValueError, error.message()); }

std::vector<Node> copy_nodes(const Links& left, const Links& right, const Links& feature,
                             const Thresholds& threshold) {
    const Py_ssize_t n = left.size();
    if (n == 0 || right.size() != n || feature.size() != n || threshold.size() != n) {
        raise(TreeError{TreeError::Kind::lengths});
    }
    std::vector<Node> nodes(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        nodes[static_cast<std::size_t>(i)] = Node{left[i], right[i], feature[i], threshold[i]};
    }
    return nodes;
}

}  // namespace

binding::Ref apply(binding::RawArgs raw) {
    auto args = binding::parse(signature, raw);
    auto left = args.get<Links>(0);
    auto right = args.get<Links>(1);
    auto feature = args.get<Links>(2);
    auto threshold = args.get<Thresholds>(3);
    auto x = args.get<Matrix>(4);

    const std::vector<Node> nodes = copy_nodes(left, right, feature, threshold);
    if (auto checked = check_nodes(nodes, static_cast<std::size_t>(x.columns())); !checked) {
        raise(checked.error());
    }

    const auto rows = static_cast<std::size_t>(x.rows());
    auto leaves = binding::new_array<std::int64_t>(rows);
    const Rows matrix{x.data(), x.stride(0), x.stride(1), rows};
    std::expected<void, TreeError> walked;
    {
        binding::AllowThreads unlocked;
        walked = walk(nodes, matrix, leaves.data);
    }
    if (!walked) {
        raise(walked.error());
    }
    return std::move(leaves.array);
}

}  // namespace native::tree
