// How native code reports a Python exception: set it, then throw `Raised`.
// The boundary wrappers (boundary.hpp) turn `Raised` into the null or -1
// result that tells the interpreter an exception is pending.
//
//   if (length == 0) binding::raise(PyExc_ValueError, "the tree is empty");
//   Ref item = Ref::checked(PyList_New(0));     // failure: already set, throws
//   binding::check(PyList_Append(list, item));  // -1: already set, throws
//
// `PendingException` takes a pending exception out of the interpreter to keep
// it (for example across a search pass) and raises it again, unchanged, later.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "native/binding/python.hpp"
#include "native/binding/ref.hpp"

namespace native::binding {

// Thrown after a Python exception has been set; carries nothing itself.
struct Raised {};

// Sets `type` with `message` and throws Raised.
[[noreturn]] void raise(PyObject* type, std::string_view message);

// Sets SystemError "attempted to fetch exception but none was set" unless an
// exception is pending: a call reported failure without saying why.
void ensure_pending() noexcept;

// Throws Raised for a call that reported failure (see ensure_pending).
[[noreturn]] void raise_pending();

// Passes a non-null result through; null means failure: raise_pending().
inline PyObject* check(PyObject* result) {
    if (result == nullptr) [[unlikely]] {
        raise_pending();
    }
    return result;
}
// A C API status: -1 means failure (raise_pending()), anything else passes.
inline int check(int status) {
    if (status == -1) [[unlikely]] {
        raise_pending();
    }
    return status;
}

// The UTF-8 text of a str object (UnicodeEncodeError for lone surrogates).
std::string utf8(PyObject* text);
// str(object) as UTF-8.
std::string str(PyObject* object);
// The `__name__` of the object's type, as Python's own messages show it.
std::string type_name(PyObject* object);

// An exception taken out of the interpreter, normalised, with its traceback.
class PendingException {
public:
    // Takes the pending exception out; nullopt when none is pending.
    static std::optional<PendingException> take() noexcept;
    // Sets it as the pending exception again (same exception object).
    void restore() && noexcept;
    // The exception object itself (an instance of BaseException).
    PyObject* value() const noexcept { return value_.get(); }

private:
    Ref type_;
    Ref value_;
    Ref traceback_;
};

// When a TypeError is pending, replaces it by a TypeError whose message is
// "argument '{name}': {the original message}". Other exceptions stay as they
// are. Used by argument conversion to name the argument that failed.
void name_argument_in_type_error(std::string_view name) noexcept;

}  // namespace native::binding
