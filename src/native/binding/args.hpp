// Argument binding by name, with defaults, for every constructor, method and
// function of the module. Each parameter can be given by position or by
// keyword; a call with a missing required argument, an unknown keyword, an
// argument given twice or too many positional arguments fails with TypeError
// naming the culprit, before anything is converted.
//
//   static constexpr binding::Signature<3> signature{
//       "RawThing", {"criterion", "min_sup", "max_depth"}, /*required=*/0};
//
//   auto args = binding::parse(signature, raw);        // binding only
//   auto criterion = args.get_or<std::string>(0, "error");
//   auto min_sup = args.get_or<std::uint64_t>(1, 1);
//   auto x = args.get<binding::ArrayView<double, 2>>(0);  // a required one
//
// The first `required` parameters have no default; the rest may be left out.
// `get` and `get_or` convert through `FromPython<T>` (convert.hpp, numpy.hpp);
// a TypeError of the conversion is re-raised as "argument '{name}': {message}",
// any other exception (OverflowError, ...) as it is. Convert in parameter order
// so that the first bad argument is the one reported.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "native/binding/error.hpp"
#include "native/binding/python.hpp"

namespace native::binding {

template <std::size_t N>
struct Signature {
    const char* function;  // shown as "{function}()" in binding errors
    std::array<const char*, N> parameters;
    std::size_t required;  // the leading parameters without a default
};

// The arguments as the interpreter hands them over: a fast call (a vector of
// positional values followed by keyword values, with a tuple of keyword
// names) or a classic call (a tuple and a dict, as `tp_new` receives them).
class RawArgs {
public:
    static RawArgs fast(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
        RawArgs raw;
        raw.vector_ = args;
        raw.positional_ = nargs;
        raw.kwnames_ = kwnames;
        return raw;
    }
    static RawArgs classic(PyObject* tuple, PyObject* dict) noexcept {
        RawArgs raw;
        raw.tuple_ = tuple;
        raw.positional_ = tuple == nullptr ? 0 : PyTuple_Size(tuple);
        raw.dict_ = dict;
        return raw;
    }

    Py_ssize_t positional_count() const noexcept { return positional_; }
    PyObject* positional(Py_ssize_t i) const noexcept {
        return vector_ != nullptr ? vector_[i] : PyTuple_GetItem(tuple_, i);
    }
    // Calls visit(name, value) for every keyword argument, in call order.
    template <class Visit>
    void for_each_keyword(Visit&& visit) const {
        if (kwnames_ != nullptr) {
            Py_ssize_t count = PyTuple_Size(kwnames_);
            for (Py_ssize_t k = 0; k < count; ++k) {
                visit(PyTuple_GetItem(kwnames_, k), vector_[positional_ + k]);
            }
        } else if (dict_ != nullptr) {
            Py_ssize_t position = 0;
            PyObject* key = nullptr;
            PyObject* value = nullptr;
            while (PyDict_Next(dict_, &position, &key, &value)) {
                visit(key, value);
            }
        }
    }

private:
    RawArgs() noexcept = default;
    PyObject* const* vector_ = nullptr;
    PyObject* tuple_ = nullptr;
    Py_ssize_t positional_ = 0;
    PyObject* kwnames_ = nullptr;
    PyObject* dict_ = nullptr;
};

template <class T>
struct FromPython;  // specialised in convert.hpp and numpy.hpp

// Converts one argument, naming it in a TypeError.
template <class T>
T convert_argument(PyObject* value, std::string_view name) {
    try {
        return FromPython<T>::convert(value);
    } catch (const Raised&) {
        name_argument_in_type_error(name);
        throw;
    }
}

namespace detail {
// Binds `raw` to the parameters: fills `slots` (borrowed, null = not given)
// or raises the binding TypeError.
void bind(const char* function, const char* const* parameters, std::size_t count, std::size_t required,
          const RawArgs& raw, PyObject** slots);
}  // namespace detail

// The bound arguments: borrowed references, valid for the call.
template <std::size_t N>
class Arguments {
public:
    Arguments(const Signature<N>& signature, const RawArgs& raw) : signature_(signature) {
        detail::bind(signature.function, signature.parameters.data(), N, signature.required, raw, slots_.data());
    }

    // The argument object, null when it was not given.
    PyObject* operator[](std::size_t i) const noexcept { return slots_[i]; }
    bool given(std::size_t i) const noexcept { return slots_[i] != nullptr; }

    // A required argument (or one that must have been given), converted.
    template <class T>
    T get(std::size_t i) const {
        return convert_argument<T>(slots_[i], signature_.parameters[i]);
    }
    // An argument with a default: `fallback` when it was not given.
    template <class T>
    T get_or(std::size_t i, T fallback) const {
        if (slots_[i] == nullptr) {
            return fallback;
        }
        return get<T>(i);
    }

private:
    const Signature<N>& signature_;
    std::array<PyObject*, N> slots_{};
};

template <std::size_t N>
Arguments<N> parse(const Signature<N>& signature, const RawArgs& raw) {
    return Arguments<N>(signature, raw);
}

}  // namespace native::binding
