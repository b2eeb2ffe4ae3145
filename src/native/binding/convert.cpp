// Conversions between Python values and native numbers and strings.
#include "native/binding/convert.hpp"

#include "native/binding/error.hpp"
#include "native/binding/numpy.hpp"
#include "native/binding/text.hpp"

namespace native::binding {

std::uint64_t FromPython<std::uint64_t>::convert(PyObject* value) {
    // Index conversion: ints and objects with __index__, not floats. Python
    // raises OverflowError for a negative value or one above 2^64 - 1.
    Ref index = Ref::checked(PyNumber_Index(value));
    const unsigned long long result = PyLong_AsUnsignedLongLong(index.get());
    // The sentinel is also a valid value: 2^64 - 1 comes back as the same bits with no exception
    // pending and must be returned, while Python's -1 gives them with OverflowError set. Only the
    // pending exception tells the two apart.
    if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
        raise_pending();
    }
    return result;
}

double FromPython<double>::convert(PyObject* value) {
    const double result = PyFloat_AsDouble(value);
    // A Python -1.0 yields this same result with nothing pending and passes through.
    if (result == -1.0 && PyErr_Occurred() != nullptr) {
        raise_pending();
    }
    return result;
}

bool FromPython<bool>::convert(PyObject* value) {
    if (value == Py_True) {
        return true;
    }
    if (value == Py_False) {
        return false;
    }
    if (is_numpy_bool(value)) {
        // The truth test returns 1, 0 or -1, and check throws on -1, so a failure is never read as
        // False. Plain 0 and 1 do not get here; they are refused below.
        return check(PyObject_IsTrue(value)) == 1;
    }
    raise(PyExc_TypeError, text("'", type_name(value), "' object cannot be converted to 'PyBool'"));
}

std::string FromPython<std::string>::convert(PyObject* value) {
    if (!PyUnicode_Check(value)) {
        raise(PyExc_TypeError, text("'", type_name(value), "' object cannot be converted to 'PyString'"));
    }
    Ref bytes = Ref::checked(PyUnicode_AsEncodedString(value, "utf-8", "surrogatepass"));
    char* data = nullptr;
    Py_ssize_t size = 0;
    // Asking for the size lets embedded null bytes through. The data belongs to bytes, so it is
    // copied before that reference is dropped.
    check(PyBytes_AsStringAndSize(bytes.get(), &data, &size));
    return std::string(data, static_cast<std::size_t>(size));
}

Ref to_python(std::uint64_t value) { return Ref::checked(PyLong_FromUnsignedLongLong(value)); }
Ref to_python(double value) { return Ref::checked(PyFloat_FromDouble(value)); }
Ref to_python(std::string_view value) {
    // The length is explicit because a view need not end in a null. Decoding is strict, so
    // surrogate bytes kept by the string conversion above raise UnicodeDecodeError here.
    return Ref::checked(PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
}

}  // namespace native::binding
