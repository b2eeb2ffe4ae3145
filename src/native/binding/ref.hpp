// `Ref`: an owning reference to a Python object, released when it goes out of
// scope.
//
//   Ref a = Ref::steal(PyLong_FromLong(1));   // takes over a new reference
//   Ref b = Ref::checked(PyList_New(0));      // the same, throws Raised on null
//   Ref c = Ref::borrow(some_borrowed);       // adds a reference of its own
//   return a.release();                       // hands the reference to Python
//
// A `Ref` may be destroyed on a thread that does not hold the interpreter
// lock (see gil.hpp): the decref is then deferred to the next time the layer
// holds the lock on any thread.
#pragma once

#include <utility>

#include "native/binding/gil.hpp"
#include "native/binding/python.hpp"

namespace native::binding {

// Drops one reference now when this thread holds the lock, later otherwise.
void release_reference(PyObject* object) noexcept;

class Ref {
public:
    Ref() noexcept = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~Ref() { reset(); }

    // Takes over a new reference (null gives an empty Ref).
    static Ref steal(PyObject* object) noexcept { return Ref(object); }
    // Takes over a new reference; null means the call failed: throws Raised.
    static Ref checked(PyObject* object);
    // Adds a reference of its own to a borrowed object (null gives empty).
    static Ref borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return Ref(object);
    }
    // A second owning reference to the same object.
    Ref clone() const noexcept { return borrow(object_); }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Gives up ownership: the caller now owns the reference.
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    void reset() noexcept {
        if (PyObject* object = std::exchange(object_, nullptr)) {
            release_reference(object);
        }
    }

private:
    explicit Ref(PyObject* object) noexcept : object_(object) {}
    PyObject* object_ = nullptr;
};

}  // namespace native::binding
