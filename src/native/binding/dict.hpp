// The result dicts of the search classes (tree arrays, statistics) are built
// key by key in a fixed order; these two calls are all they need.
//
//   binding::Ref dict = binding::new_dict();
//   binding::set_item(dict.get(), "error", binding::to_python(error));
#pragma once

#include "native/binding/error.hpp"
#include "native/binding/python.hpp"
#include "native/binding/ref.hpp"

namespace native::binding {

inline Ref new_dict() { return Ref::checked(PyDict_New()); }

// Inserts `value` under `key`; a failure is raised as the interpreter's.
inline void set_item(PyObject* dict, const char* key, const Ref& value) {
    check(PyDict_SetItemString(dict, key, value.get()));
}

}  // namespace native::binding
