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
// - turns `std::bad_alloc` into MemoryError.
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

// Runs `body` at the boundary. `body` returns a Ref (a new reference handed to
// the interpreter; null result on failure), an int (0 success, -1 on
// failure) or void (then the result is 0, -1 on failure).
template <class Body>
auto boundary(Body&& body) noexcept {
    using Result = std::invoke_result_t<Body>;
    constexpr bool returns_object = std::is_same_v<Result, Ref>;
    using Out = std::conditional_t<returns_object, PyObject*, int>;
    const Out failed = returns_object ? Out{} : Out(-1);
    CallGuard guard;
    try {
        if constexpr (returns_object) {
            return std::forward<Body>(body)().release();
        } else if constexpr (std::is_void_v<Result>) {
            std::forward<Body>(body)();
            return 0;
        } else {
            return static_cast<int>(std::forward<Body>(body)());
        }
    } catch (const Raised&) {
        if (PyErr_Occurred() == nullptr) {
            PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
        }
    } catch (const platform::BrokenInvariant& error) {
        set_panic(error.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        set_panic(error.what());
    } catch (...) {
        set_panic("unknown native exception");
    }
    return failed;
}

}  // namespace native::binding
