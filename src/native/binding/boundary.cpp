// The panic exception: how a bug in native code reaches Python without
// ending the process.
#include "native/binding/boundary.hpp"

#include <cstdio>
#include <string>

namespace native::binding {

PyObject* panic_exception_type() noexcept {
    // Created under the interpreter lock by whichever thread panics first.
    static PyObject* type = PyErr_NewExceptionWithDoc(
        "vellic._native.PanicException",
        "A broken internal invariant of vellic's native code. It derives from\n"
        "BaseException so that it is not caught as an ordinary error.",
        PyExc_BaseException, nullptr);
    return type;
}

void set_panic(std::string_view message) noexcept {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // A failure to create the type leaves its own exception pending.
    PyErr_Clear();
    PyObject* type = panic_exception_type();
    if (type == nullptr) {
        type = PyExc_SystemError;
        PyErr_Clear();
    }
    PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
    if (text != nullptr) {
        PyErr_SetObject(type, text);
        Py_DECREF(text);
    }
}

}  // namespace native::binding
