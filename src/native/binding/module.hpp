// Building modules: new modules, names added with `__all__` kept in order,
// submodules entered in `sys.modules`, classes and fast-call functions.
//
//   Ref tree = binding::new_module("tree");
//   binding::add_function<&tree::apply>(tree.get(), "apply", apply_doc);
//   binding::add_submodule(native_module, tree.get());  // vellic._native.tree
//
// Every name added to a module is first appended to its `__all__` (a list,
// created when missing; an `__all__` that is not a list is a TypeError), then
// set as its attribute.
#pragma once

#include "native/binding/boundary.hpp"
#include "native/binding/class_def.hpp"
#include "native/binding/python.hpp"
#include "native/binding/ref.hpp"

namespace native::binding {

// The package that every submodule's full name starts with.
inline constexpr const char* package_name = "vellic._native";

Ref new_module(const char* name);

// Appends `name` (a str) to the module's `__all__`, then sets the attribute.
void add(PyObject* module, PyObject* name, PyObject* value);

// Adds `child` to `parent` under the child's name, and enters it in
// `sys.modules` as "vellic._native.{name}".
void add_submodule(PyObject* parent, PyObject* child);

// Adds the class under its `__name__`, creating its type object if needed.
void add_class(PyObject* module, ClassObject& cls);

namespace detail {
template <auto Function>
PyObject* function_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return boundary([&] { return Function(RawArgs::fast(args, nargs, kwnames)); });
}
void add_function(PyObject* module, const char* name, PyCFunction entry, const char* doc);
}  // namespace detail

// Adds a fast-call function `Ref (*)(RawArgs)`, bound to the module: its
// `__self__` is the module and its `__module__` the module's `__name__`.
template <auto Function>
void add_function(PyObject* module, const char* name, const char* doc) {
    detail::add_function(module, name, detail::as_cfunction(&detail::function_entry<Function>), doc);
}

}  // namespace native::binding
