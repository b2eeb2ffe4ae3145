// Read-only views of NumPy arrays and new result arrays.
//
//   auto x = args.get<binding::ArrayView<double, 2>>(4);  // TypeError unless a
//   double v = x(row, column);                             // 2-D float64 array
//   auto y = args.get<std::optional<binding::ArrayView<std::int64_t, 1>>>(1);
//
//   auto out = binding::new_array<std::int64_t>(rows);     // contiguous, 1-D
//   out.data[i] = ...;  return std::move(out.array);
//
// A view accepts exactly the dtype of T in native byte order (int64 or
// float64) and exactly N dimensions, with any strides, negative ones
// included; nothing is converted or copied. Anything else fails with a
// TypeError ("expected a 2-dimensional float64 NumPy array, got ..."), which
// argument conversion prefixes with the argument's name.
//
// Elements are read with memcpy loads, so a buffer that is not aligned for
// its dtype is read correctly (on x86-64 the load is one instruction either
// way). A view keeps a reference to its array; it is valid for as long as it
// lives, also with the interpreter lock released. Another thread may still
// write the array's elements meanwhile: copy what must stay consistent.
//
// NumPy's C API is imported at the first array conversion, not at import of
// the module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "native/binding/args.hpp"
#include "native/binding/load.hpp"
#include "native/binding/python.hpp"
#include "native/binding/ref.hpp"

namespace native::binding {

enum class Dtype { int64, float64 };

template <class T>
constexpr Dtype dtype_of() {
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return Dtype::int64;
    } else {
        static_assert(std::is_same_v<T, double>, "arrays hold int64 or float64");
        return Dtype::float64;
    }
}

// Imports NumPy's C API once (ImportError when NumPy is missing). Needs the
// interpreter lock.
void ensure_numpy();

// Whether `object` is NumPy's bool scalar; never imports NumPy for it.
bool is_numpy_bool(PyObject* object);

namespace detail {
struct ArrayParts {
    Ref array;
    const std::byte* data = nullptr;
    std::array<Py_ssize_t, 2> shape{};
    std::array<Py_ssize_t, 2> strides{};
    bool c_contiguous = false;  // NumPy's C-contiguous flag
};
// The parts of `object` when it is an array of that dtype and ndim (1 or 2);
// TypeError otherwise.
ArrayParts view_parts(PyObject* object, Dtype dtype, int ndim);
// A new uninitialised contiguous 1-D array and its first element.
std::pair<Ref, void*> new_parts(Dtype dtype, std::size_t length);
}  // namespace detail

template <class T, int N>
class ArrayView {
    static_assert(N == 1 || N == 2, "views are one- or two-dimensional");

public:
    explicit ArrayView(detail::ArrayParts parts) noexcept : parts_(std::move(parts)) {}

    // Byte strides, possibly negative or zero.
    Py_ssize_t stride(int axis) const noexcept { return parts_.strides[axis]; }
    Py_ssize_t size() const noexcept requires(N == 1) { return parts_.shape[0]; }
    Py_ssize_t rows() const noexcept requires(N == 2) { return parts_.shape[0]; }
    Py_ssize_t columns() const noexcept requires(N == 2) { return parts_.shape[1]; }
    // The address of element 0 (of row 0, column 0); null for no elements is
    // possible.
    const std::byte* data() const noexcept { return parts_.data; }
    // Whether NumPy marks the array C-contiguous: its elements lie in one
    // block in row-major order from `data()` (a single row or column may
    // have any stride and still count).
    bool c_contiguous() const noexcept { return parts_.c_contiguous; }

    T operator[](Py_ssize_t i) const noexcept requires(N == 1) {
        return load<T>(parts_.data + i * parts_.strides[0]);
    }
    T operator()(Py_ssize_t i, Py_ssize_t j) const noexcept requires(N == 2) {
        return load<T>(parts_.data + i * parts_.strides[0] + j * parts_.strides[1]);
    }

private:
    detail::ArrayParts parts_;
};

template <class T, int N>
struct FromPython<ArrayView<T, N>> {
    static ArrayView<T, N> convert(PyObject* value) {
        return ArrayView<T, N>(detail::view_parts(value, dtype_of<T>(), N));
    }
};

// A new, contiguous, one-dimensional result array with its elements.
template <class T>
struct NewArray {
    Ref array;
    T* data;
};

// Uninitialised elements: write every one before handing the array out.
template <class T>
NewArray<T> new_array(std::size_t length) {
    auto [array, data] = detail::new_parts(dtype_of<T>(), length);
    return NewArray<T>{std::move(array), static_cast<T*>(data)};
}

template <class T>
Ref array_from(std::span<const T> values) {
    NewArray<T> out = new_array<T>(values.size());
    if (!values.empty()) {
        std::memcpy(out.data, values.data(), values.size() * sizeof(T));
    }
    return std::move(out.array);
}

}  // namespace native::binding
