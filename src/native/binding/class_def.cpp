// Creation of the heap type object of a class, once per process.
#include "native/binding/class_def.hpp"

namespace native::binding {

ClassObject::ClassObject(const char* qualified_name, const char* doc, int basic_size, newfunc make,
                         destructor dealloc, traverseproc traverse, inquiry clear,
                         std::initializer_list<PyMethodDef> methods, std::initializer_list<PyGetSetDef> getters)
    : qualified_name_(qualified_name),
      doc_(doc),
      basic_size_(basic_size),
      make_(make),
      dealloc_(dealloc),
      traverse_(traverse),
      clear_(clear),
      methods_(methods),
      getters_(getters) {}

PyObject* ClassObject::type() {
    if (type_ != nullptr) {
        return type_;
    }
    // The type object points into these tables for the life of the process.
    auto* methods = new PyMethodDef[methods_.size() + 1]{};
    std::copy(methods_.begin(), methods_.end(), methods);
    auto* getters = new PyGetSetDef[getters_.size() + 1]{};
    std::copy(getters_.begin(), getters_.end(), getters);
    std::vector<PyType_Slot> slots = {
        {Py_tp_doc, const_cast<char*>(doc_)},
        {Py_tp_new, reinterpret_cast<void*>(make_)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_)},
        {Py_tp_methods, methods},
        {Py_tp_getset, getters},
    };
    unsigned int flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
    if (traverse_ != nullptr) {
        // Without Py_tp_free, a type with the collector's header is given the
        // matching PyObject_GC_Del, and PyType_GenericAlloc tracks its
        // instances as it allocates them.
        slots.push_back({Py_tp_traverse, reinterpret_cast<void*>(traverse_)});
        slots.push_back({Py_tp_clear, reinterpret_cast<void*>(clear_)});
        flags |= Py_TPFLAGS_HAVE_GC;
    }
    slots.push_back({0, nullptr});
    PyType_Spec spec = {qualified_name_, basic_size_, 0, flags, slots.data()};
    type_ = check(PyType_FromSpec(&spec));
    return type_;
}

}  // namespace native::binding
