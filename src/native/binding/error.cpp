// Raising and keeping Python exceptions from native code.
#include "native/binding/error.hpp"

#include <string>

#include "native/binding/convert.hpp"
#include "native/binding/text.hpp"

namespace native::binding {

void raise(PyObject* type, std::string_view message) {
    // Without the text, to_python throws with the failure to make it (a
    // MemoryError) pending instead.
    Ref value = to_python(message);
    // The interpreter takes its own reference to the message, so value can release its own while
    // Raised unwinds.
    PyErr_SetObject(type, value.get());
    throw Raised{};
}

void ensure_pending() noexcept {
    if (PyErr_Occurred() == nullptr) {
        PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
}

void raise_pending() {
    ensure_pending();
    throw Raised{};
}

std::string utf8(PyObject* text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text, &size);
    if (data == nullptr) {
        raise_pending();
    }
    // The buffer belongs to the str object, which str and type_name release on return, hence the
    // copy.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string str(PyObject* object) {
    Ref text = Ref::checked(PyObject_Str(object));
    return utf8(text.get());
}

std::string type_name(PyObject* object) {
    Ref name = Ref::checked(PyType_GetName(Py_TYPE(object)));
    return utf8(name.get());
}

std::optional<PendingException> PendingException::take() noexcept {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching clears the pending exception and hands over three owned references; value and
    // traceback may be null.
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) {
        return std::nullopt;
    }
    // Until normalised, value may be a bare message or null; afterwards it is an exception
    // instance, as value() promises.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) {
        // Normalising does not attach the traceback to the instance.
        PyException_SetTraceback(value, traceback);
    }
    PendingException taken;
    taken.type_ = Ref::steal(type);
    taken.value_ = Ref::steal(value);
    taken.traceback_ = Ref::steal(traceback);
    return taken;
}

void PendingException::restore() && noexcept {
    // PyErr_Restore takes over all three references, so release gives them up without a decref.
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
}

void name_argument_in_type_error(std::string_view name) noexcept {
    // Subclasses of TypeError match too and are replaced by a plain TypeError.
    if (PyErr_ExceptionMatches(PyExc_TypeError) == 0) {
        return;
    }
    // Taken out first, because str below may run Python code, which must not start with an
    // exception pending.
    std::optional<PendingException> original = PendingException::take();
    try {
        // For name "x" and the original message "bad value", the result reads "argument 'x': bad
        // value".
        raise(PyExc_TypeError, text("argument '", name, "': ", str(original->value())));
    } catch (const Raised&) {
        // The renamed TypeError (or a failure to build it) is pending now.
    }
}

}  // namespace native::binding
