// `vellic._native.tree.apply`: the leaf that each row of a matrix reaches in
// a tree given as four of its flat arrays.
#pragma once

#include "native/binding/args.hpp"
#include "native/binding/ref.hpp"

namespace native::tree {

extern const char apply_doc[];

// apply(children_left, children_right, feature, threshold, x) -> int64 array.
binding::Ref apply(binding::RawArgs raw);

}  // namespace native::tree
