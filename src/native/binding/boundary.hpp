// The edge between the interpreter and native code. Every function the
// interpreter calls (module init, constructors, methods, getters, functions,
// deallocation) runs its body through `boundary`, which
// - enters the call guard (the lock is counted as held; deferred reference
//   releases are carried out),
// - turns a pending Python exception (`Raised`) into the error result,
// - turns a broken internal invariant (`platform::BrokenInvariant`) or any
//   other C++ exception into the panic exception: the message is written to
//   the standard error stream and raised as `PanicException`, which derives
//   from BaseException so that `except Exception` does not swallow a bug; the
//   process goes on,
// - turns `std::bad_alloc` into MemoryError,
// - lets a forced unwind pass (the interpreter ending this thread at shutdown,
//   gil.hpp): it is not an error to report, and stopping it aborts.
//
//   static PyObject* entry(PyObject* self, PyObject* arg) {
//       return binding::boundary([&] { return do_work(self, arg); });  // -> Ref
//   }
//
// The class and function wrappers of class_def.hpp and module.hpp already do
// this; write `boundary` by hand only for a new kind of entry point.
#pragma once

#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "native/binding/error.hpp"
#include "native/binding/gil.hpp"
#include "native/binding/python.hpp"
#include "native/binding/ref.hpp"
#include "platform/invariant.hpp"

namespace native::binding {

// The panic exception type, `vellic._native.PanicException` (a subclass of
// BaseException). Created on first use, never freed; it is not an attribute of
// any module.
PyObject* panic_exception_type() noexcept;

// Writes the message to stderr and sets the panic exception with it.
void set_panic(std::string_view message) noexcept;

// Runs `body` at the boundary. `body` returns a Ref: the new reference handed
// to the interpreter, null when an exception is pending. A broken invariant
// is a std::logic_error, so it takes the std::exception path to the panic.
template <class Body>
PyObject* boundary(Body&& body) {
    static_assert(std::is_same_v<std::invoke_result_t<Body>, Ref>, "a boundary body returns a Ref");
    CallGuard guard;
    try {
        return std::forward<Body>(body)().release();
    } catch (const Raised&) {
        ensure_pending();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        set_panic(error.what());
    } catch (...) {
        if (detail::handling_forced_unwind()) {
            detail::thread_ending = true;
            throw;
        }
        set_panic("unknown native exception");
    }
    return nullptr;
}

}  // namespace native::binding
