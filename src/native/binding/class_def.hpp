// Python classes backed by a C++ type.
//
// A class is a plain C++ type T (movable, nothrow move) with a static factory
// for the constructor, member functions for methods and getters, and a
// `BorrowFlag` for exclusive borrowing (borrow.hpp). `Class<T>` turns it into
// a heap type object through PyType_FromSpec: the qualified name gives
// `__module__` ("vellic._native.quorra") and `__name__` ("RawThing"); each
// docstring starts with its text signature, a line "--" and an empty line,
// so that the interpreter shows `__text_signature__` and the body apart.
//
//   class RawThing {
//   public:
//       static RawThing create(binding::RawArgs raw);    // __new__
//       binding::Ref fit(binding::RawArgs raw);          // fast call
//       binding::Ref tree_arrays();                      // no arguments
//       binding::Ref error();                            // read-only getter
//   private:
//       binding::BorrowFlag borrow_;
//   };
//
//   binding::Class<RawThing> raw_thing_class{
//       "vellic._native.quorra.RawThing",
//       "RawThing(min_sup=1)\n--\n\nBody.",
//       binding::constructor<&RawThing::create>,
//       {binding::method<&RawThing::fit>("fit", "fit($self, x, y)\n--\n\nBody."),
//        binding::method_noargs<&RawThing::tree_arrays>("tree_arrays", "tree_arrays($self)\n--\n\n...")},
//       {binding::attribute<&RawThing::error>("error", "")}};
//
// Every entry runs through `boundary` (boundary.hpp): raise Python errors
// with `binding::raise`, report bugs with `platform::broken_invariant`. The
// factory converts every argument before the object is allocated, so a
// failed construction allocates nothing. A getter's empty docstring ("")
// gives `__doc__ == ""`. The type object is created the first time the class
// is added to a module and lives for the rest of the process; its tables are
// never freed. Classes cannot be subclassed, and their type attributes are
// immutable.
//
// A value that holds references to Python objects which may lead back to
// its own object (a user's callable that refers to the estimator holding it)
// joins the cyclic garbage collector by having both of
//
//   int traverse(visitproc visit, void* arg) const noexcept;  // Py_VISIT each
//   void clear() noexcept;                                    // drop them
//
// `traverse` must visit every reference the value owns exactly once (one
// missed is an outside reference to the collector, so the cycle is never
// freed; one too many frees objects still in use) and must not change
// anything. `clear` drops enough of them to break cycles and leaves a value
// that the destructor and every method still handle without crashing. Both
// run with the interpreter lock held, possibly while another thread runs a
// method of the object with the lock released; the class decides, and says,
// why that is safe. The type's own reference is visited by the layer.
#pragma once

#include <concepts>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "native/binding/args.hpp"
#include "native/binding/boundary.hpp"
#include "native/binding/python.hpp"
#include "native/binding/ref.hpp"

namespace native::binding {

// The memory layout of an instance: the object header, then the value.
template <class T>
struct Instance {
    PyObject header;
    T value;
};

template <class T>
T& value_of(PyObject* self) noexcept {
    return reinterpret_cast<Instance<T>*>(self)->value;
}

// A value that takes part in cyclic garbage collection (see the top).
template <class T>
concept Collectable = requires(const T& value, T& changed, visitproc visit, void* arg) {
    { value.traverse(visit, arg) } noexcept -> std::same_as<int>;
    { changed.clear() } noexcept;
};

namespace detail {
template <class M>
struct MemberOf;
template <class R, class T, class... A>
struct MemberOf<R (T::*)(A...)> {
    using type = T;
};

template <auto Method>
PyObject* fastcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    using T = typename MemberOf<decltype(Method)>::type;
    return boundary([&] { return (value_of<T>(self).*Method)(RawArgs::fast(args, nargs, kwnames)); });
}

template <auto Method>
PyObject* noargs_entry(PyObject* self, PyObject*) {
    using T = typename MemberOf<decltype(Method)>::type;
    return boundary([&] { return (value_of<T>(self).*Method)(); });
}

template <auto Getter>
PyObject* getter_entry(PyObject* self, void*) {
    using T = typename MemberOf<decltype(Getter)>::type;
    return boundary([&] { return (value_of<T>(self).*Getter)(); });
}

template <class T>
void dealloc_entry(PyObject* self) {
    CallGuard guard;  // the value may drop references
    PyTypeObject* type = Py_TYPE(self);
    if constexpr (Collectable<T>) {
        // Destructors of the references dropped below may run Python code,
        // and with it the collector, which must not traverse a value being
        // destroyed.
        PyObject_GC_UnTrack(self);
    }
    value_of<T>(self).~T();
    auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free(self);
    Py_DECREF(type);  // instances of heap types own a reference to their type
}

// Not through `boundary`: nothing here may raise, and the collector's
// traversal must not carry out deferred reference releases (a decref in
// the middle of a traversal could free what the collector is looking at).
template <class T>
int traverse_entry(PyObject* self, visitproc visit, void* arg) {
    // Instances of heap types own a reference to their type.
    Py_VISIT(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    return std::as_const(value_of<T>(self)).traverse(visit, arg);
}

template <class T>
int clear_entry(PyObject* self) {
    CallGuard guard;  // the references dropped are released at once
    value_of<T>(self).clear();
    return 0;
}

template <class F>
PyCFunction as_cfunction(F function) noexcept {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}
}  // namespace detail

// `__new__`: `Make` is `T (*)(RawArgs)`; it converts the arguments and builds
// the value, which is then moved into a newly allocated instance.
template <auto Make>
PyObject* constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    using T = std::invoke_result_t<decltype(Make), RawArgs>;
    static_assert(std::is_nothrow_move_constructible_v<T>, "a class value must be nothrow movable");
    return boundary([&]() -> Ref {
        T value = Make(RawArgs::classic(args, kwargs));
        auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
        Ref object = Ref::checked(alloc(type, 0));
        if constexpr (Collectable<T>) {
            // The allocation tracked the object; the collector may traverse
            // it only once the value is in place.
            PyObject_GC_UnTrack(object.get());
        }
        new (&reinterpret_cast<Instance<T>*>(object.get())->value) T(std::move(value));
        if constexpr (Collectable<T>) {
            PyObject_GC_Track(object.get());
        }
        return object;
    });
}

// A fast-call method (`METH_FASTCALL | METH_KEYWORDS`): `Ref (T::*)(RawArgs)`.
template <auto Method>
PyMethodDef method(const char* name, const char* doc) noexcept {
    return {name, detail::as_cfunction(&detail::fastcall_entry<Method>), METH_FASTCALL | METH_KEYWORDS, doc};
}

// A method without arguments (`METH_NOARGS`): `Ref (T::*)()`.
template <auto Method>
PyMethodDef method_noargs(const char* name, const char* doc) noexcept {
    return {name, detail::as_cfunction(&detail::noargs_entry<Method>), METH_NOARGS, doc};
}

// A read-only attribute: `Ref (T::*)()`.
template <auto Getter>
PyGetSetDef attribute(const char* name, const char* doc) noexcept {
    return {name, &detail::getter_entry<Getter>, nullptr, doc, nullptr};
}

// The part of a class definition that does not depend on T; module.hpp adds
// classes through it.
class ClassObject {
public:
    ClassObject(const ClassObject&) = delete;
    ClassObject& operator=(const ClassObject&) = delete;

    // The type object, created on first use (throws Raised if that fails).
    // Needs the interpreter lock.
    PyObject* type();

protected:
    // `traverse` and `clear` are both null for a class outside the collector.
    ClassObject(const char* qualified_name, const char* doc, int basic_size, newfunc make, destructor dealloc,
                traverseproc traverse, inquiry clear, std::initializer_list<PyMethodDef> methods,
                std::initializer_list<PyGetSetDef> getters);

private:
    const char* qualified_name_;
    const char* doc_;
    int basic_size_;
    newfunc make_;
    destructor dealloc_;
    traverseproc traverse_;
    inquiry clear_;
    std::vector<PyMethodDef> methods_;
    std::vector<PyGetSetDef> getters_;
    PyObject* type_ = nullptr;
};

template <class T>
class Class : public ClassObject {
public:
    Class(const char* qualified_name, const char* doc, newfunc make, std::initializer_list<PyMethodDef> methods,
          std::initializer_list<PyGetSetDef> getters)
        : ClassObject(qualified_name, doc, static_cast<int>(sizeof(Instance<T>)), make, &detail::dealloc_entry<T>,
                      traverse_of(), clear_of(), methods, getters) {}

private:
    static constexpr traverseproc traverse_of() noexcept {
        if constexpr (Collectable<T>) {
            return &detail::traverse_entry<T>;
        } else {
            return nullptr;
        }
    }
    static constexpr inquiry clear_of() noexcept {
        if constexpr (Collectable<T>) {
            return &detail::clear_entry<T>;
        } else {
            return nullptr;
        }
    }
};

}  // namespace native::binding
