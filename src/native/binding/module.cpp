// Module building blocks of the binding layer.
#include "native/binding/module.hpp"

#include "native/binding/convert.hpp"
#include "native/binding/error.hpp"
#include "native/binding/text.hpp"

namespace native::binding {

// Everything added to a module goes through `add`, which lists the name in `__all__` and then
// binds the value. The submodule, class and function helpers each work out a name and hand it on.
// A failed Python call throws, so steps already done stay done.
Ref new_module(const char* name) { return Ref::checked(PyModule_New(name)); }

void add(PyObject* module, PyObject* name, PyObject* value) {
    Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        // Only a missing `__all__` leads to a new list; any other lookup error goes to the caller.
        if (PyErr_ExceptionMatches(PyExc_AttributeError) == 0) {
            raise_pending();
        }
        PyErr_Clear();
        all = Ref::checked(PyList_New(0));
        check(PyObject_SetAttrString(module, "__all__", all.get()));
    } else if (!PyList_Check(all.get())) {
        raise(PyExc_TypeError, "`__all__` must be a list");
    }
    // No check for duplicates: adding a name twice lists it twice, while the attribute keeps the
    // last value.
    check(PyList_Append(all.get(), name));
    check(PyObject_SetAttr(module, name, value));
}

void add_submodule(PyObject* parent, PyObject* child) {
    Ref name = Ref::checked(PyModule_GetNameObject(child));
    add(parent, name.get(), child);
    Ref sys_name = to_python("sys");
    Ref sys = Ref::checked(PyImport_Import(sys_name.get()));
    Ref modules = Ref::checked(PyObject_GetAttrString(sys.get(), "modules"));
    Ref key = to_python(text(package_name, ".", utf8(name.get())));
    // The prefix is fixed, not taken from `parent`: a child named "tree" is entered as
    // "vellic._native.tree" wherever it is attached.
    check(PyObject_SetItem(modules.get(), key.get(), child));
}

void add_class(PyObject* module, ClassObject& cls) {
    PyObject* type = cls.type();
    Ref name = Ref::steal(PyObject_GetAttrString(type, "__name__"));
    if (!name) {
        // The class name is ours, not the caller's: failing to read it is a bug.
        PyErr_Clear();
        platform::broken_invariant("the name of a class could not be read");
    }
    add(module, name.get(), type);
}

namespace detail {
void add_function(PyObject* module, const char* name, PyCFunction entry, const char* doc) {
    // The function object refers to its record for the life of the process.
    auto* record = new PyMethodDef{name, entry, METH_FASTCALL | METH_KEYWORDS, doc};
    Ref module_name = Ref::checked(PyModule_GetNameObject(module));
    // The function holds its own references to the module and its name, so the local Refs can go.
    Ref function = Ref::checked(PyCFunction_NewEx(record, module, module_name.get()));
    Ref function_name = to_python(name);
    add(module, function_name.get(), function.get());
}
}  // namespace detail

}  // namespace native::binding
