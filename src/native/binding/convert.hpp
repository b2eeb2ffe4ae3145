// Conversions of Python values to native ones, used through
// `Arguments::get` (args.hpp) or directly as `FromPython<T>::convert(obj)`.
// Each throws Raised with a Python exception set when the value does not fit:
//
// | T               | accepts                                   | fails with        |
// |-----------------|-------------------------------------------|-------------------|
// | std::uint64_t   | anything with an index conversion (int)   | TypeError; OverflowError when negative or above 2^64 - 1 |
// | double          | anything with a float conversion (float, int) | TypeError     |
// | bool            | True, False and NumPy's bool scalar       | TypeError         |
// | std::string     | str or a subclass (as UTF-8, see below)   | TypeError         |
// | Ref             | any object (a new reference to it)        | never             |
// | std::optional<T>| None (nullopt) or what T accepts          | as T              |
//
// A str holding a lone surrogate, which UTF-8 cannot encode, is not refused:
// the surrogate keeps its three-byte form (ED A0..BF xx), which no valid
// UTF-8 text contains, so it matches no option name and the option's own
// error can report it (options::quoted writes it as \uXXXX).
//
// NumPy arrays: `ArrayView<T, N>` in numpy.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "native/binding/args.hpp"
#include "native/binding/python.hpp"
#include "native/binding/ref.hpp"

namespace native::binding {

template <>
struct FromPython<std::uint64_t> {
    static std::uint64_t convert(PyObject* value);
};

template <>
struct FromPython<double> {
    static double convert(PyObject* value);
};

template <>
struct FromPython<bool> {
    static bool convert(PyObject* value);
};

template <>
struct FromPython<std::string> {
    static std::string convert(PyObject* value);
};

template <>
struct FromPython<Ref> {
    static Ref convert(PyObject* value) noexcept { return Ref::borrow(value); }
};

template <class T>
struct FromPython<std::optional<T>> {
    static std::optional<T> convert(PyObject* value) {
        if (value == Py_None) {
            return std::nullopt;
        }
        return FromPython<T>::convert(value);
    }
};

// Native values to new Python objects.
Ref to_python(std::uint64_t value);
Ref to_python(double value);
Ref to_python(std::string_view value);

}  // namespace native::binding
