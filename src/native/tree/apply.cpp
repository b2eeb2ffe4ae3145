// `apply` from Python: argument conversion, the one pass that copies and
// checks the tree arrays with the interpreter lock held, then the walk
// without it.
//
// The walk reads a private copy of the tree arrays, not the caller's buffers:
// while the lock is released another thread may write those arrays, and a
// link changed after the checks would send the walk out of bounds. The matrix
// is read in place (a copy would cost as much as the walk), at the address,
// shape and strides it had when the call began. A thread that writes its
// values meanwhile changes only the leaves found; one that frees or moves its
// buffer meanwhile (`ndarray.resize(..., refcheck=False)`, which NumPy
// documents as unsafe for exactly this reason) leaves the walk reading freed
// memory, which can crash it. The call holds a reference to the array, so
// nothing short of such a call can do that.
#include "native/tree/apply.hpp"

#include <utility>

#include "native/binding/error.hpp"
#include "native/binding/gil.hpp"
#include "native/binding/numpy.hpp"
#include "native/binding/signals.hpp"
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

using Matrix = binding::ArrayView<double, 2>;

[[noreturn]] void raise(const TreeError& error) { binding::raise(PyExc_ValueError, error.message()); }

}  // namespace

binding::Ref apply(binding::RawArgs raw) {
    auto args = binding::parse(signature, raw);
    auto left = args.get<Links>(0);
    auto right = args.get<Links>(1);
    auto feature = args.get<Links>(2);
    auto threshold = args.get<Thresholds>(3);
    auto x = args.get<Matrix>(4);

    auto tree = read_tree(left, right, feature, threshold, static_cast<std::size_t>(x.columns()), x.stride(1));
    if (!tree) {
        raise(tree.error());
    }

    const auto rows = static_cast<std::size_t>(x.rows());
    auto leaves = binding::new_array<std::int64_t>(rows);
    const Rows matrix{x.data(), x.stride(0), rows};
    binding::SignalWatch signals;
    const auto walked = binding::allow_threads([&] { return walk(*tree, matrix, leaves.data, &signals); });
    signals.raise_if_stopped();
    if (!walked) {
        raise(walked.error());
    }
    return std::move(leaves.array);
}

}  // namespace native::tree
