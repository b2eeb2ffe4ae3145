// The NumPy side of the binding layer: the lazy import of NumPy's C API, the
// checks behind array views and the creation of result arrays. This is the
// only file that includes NumPy's headers.
#include "native/binding/numpy.hpp"

#include <string>

#include "native/binding/error.hpp"
#include "native/binding/text.hpp"

#define PY_ARRAY_UNIQUE_SYMBOL vellic_native_ARRAY_API
#include <numpy/arrayobject.h>

namespace native::binding {
namespace {

int type_number(Dtype dtype) { return dtype == Dtype::int64 ? NPY_INT64 : NPY_FLOAT64; }
const char* dtype_name(Dtype dtype) { return dtype == Dtype::int64 ? "int64" : "float64"; }

// Exactly the dtype: the kind and size in native byte order. The kind rather
// than the type number, since int64 has two type numbers (long, long long)
// on some platforms.
bool has_dtype(PyArrayObject* array, Dtype dtype) {
    PyArray_Descr* descr = PyArray_DESCR(array);
    const char kind = dtype == Dtype::int64 ? 'i' : 'f';
    return descr->kind == kind && PyArray_ITEMSIZE(array) == 8 && PyArray_ISNBO(descr->byteorder);
}

[[noreturn]] void refuse(PyObject* object, Dtype dtype, int ndim) {
    std::string got;
    if (PyArray_Check(object)) {
        auto* array = reinterpret_cast<PyArrayObject*>(object);
        got = text("a ", PyArray_NDIM(array), "-dimensional ",
                   str(reinterpret_cast<PyObject*>(PyArray_DESCR(array))), " array");
    } else {
        got = text("'", type_name(object), "' object");
    }
    raise(PyExc_TypeError,
          text("expected a ", ndim, "-dimensional ", dtype_name(dtype), " NumPy array, got ", got));
}

}  // namespace

void ensure_numpy() {
    // _import_array rather than the import_array macros: those print the
    // failure's traceback before raising, and the module prints nothing.
    if (PyArray_API == nullptr && _import_array() < 0) {
        // A failed version check leaves the table set; the next conversion
        // must fail the same way instead of using it.
        PyArray_API = nullptr;
        raise_pending();
    }
}

bool is_numpy_bool(PyObject* object) {
    if (PyArray_API == nullptr) {
        // Only an imported NumPy can have made the object.
        PyObject* modules = PySys_GetObject("modules");  // borrowed
        if (modules == nullptr) {
            return false;
        }
        Ref name = Ref::checked(PyUnicode_FromString("numpy"));
        if (check(PySequence_Contains(modules, name.get())) == 0) {
            return false;
        }
        ensure_numpy();
    }
    return PyObject_TypeCheck(object, &PyBoolArrType_Type) != 0;
}

namespace detail {

ArrayParts view_parts(PyObject* object, Dtype dtype, int ndim) {
    ensure_numpy();
    if (!PyArray_Check(object)) {
        refuse(object, dtype, ndim);
    }
    auto* array = reinterpret_cast<PyArrayObject*>(object);
    if (PyArray_NDIM(array) != ndim || !has_dtype(array, dtype)) {
        refuse(object, dtype, ndim);
    }
    ArrayParts parts;
    parts.array = Ref::borrow(object);
    parts.data = static_cast<const std::byte*>(PyArray_DATA(array));
    parts.c_contiguous = PyArray_IS_C_CONTIGUOUS(array);
    for (int axis = 0; axis < ndim; ++axis) {
        parts.shape[axis] = PyArray_DIM(array, axis);
        parts.strides[axis] = PyArray_STRIDE(array, axis);
    }
    return parts;
}

std::pair<Ref, void*> new_parts(Dtype dtype, std::size_t length) {
    ensure_numpy();
    npy_intp dims[1] = {static_cast<npy_intp>(length)};
    Ref array = Ref::checked(PyArray_SimpleNew(1, dims, type_number(dtype)));
    return {std::move(array), PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get()))};
}

}  // namespace detail
}  // namespace native::binding
