// One call of the user's error function, and the checks of its answer.
#include "native/quorra/errors/python_error.hpp"

#include <limits>
#include <optional>

#include "native/binding/error.hpp"
#include "native/binding/gil.hpp"
#include "native/binding/text.hpp"
#include "platform/invariant.hpp"

namespace native::quorra::errors {

namespace {

using ::quorra::algorithms::common::errors::ErrorResult;

constexpr ErrorResult failed{std::numeric_limits<double>::infinity(), 0.0};

// The values as a new list of ints. The interpreter failing to build it is
// not the user's doing: a broken invariant.
binding::Ref int_list(std::span<const std::uint64_t> values) {
    binding::Ref list = binding::Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
    if (!list) {
        PyErr_Clear();
        platform::broken_invariant("could not build the list of ints for the error function");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* item = PyLong_FromUnsignedLongLong(values[i]);
        if (item == nullptr) {
            PyErr_Clear();
            platform::broken_invariant("could not build the list of ints for the error function");
        }
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
    }
    return list;
}

// Python's float conversion of one item; nullopt with the exception pending.
std::optional<double> as_float(PyObject* item) {
    const double value = binding::run_python([&] { return PyFloat_AsDouble(item); });
    if (value == -1.0 && PyErr_Occurred() != nullptr) {
        return std::nullopt;
    }
    return value;
}

// The call and its checks; nullopt with the failure pending.
std::optional<ErrorResult> call(PyObject* callable, std::span<const std::uint64_t> values) {
    binding::Ref list = int_list(values);
    binding::Ref arguments = binding::Ref::steal(PyTuple_Pack(1, list.get()));
    if (!arguments) {
        return std::nullopt;
    }
    binding::Ref result =
        binding::Ref::steal(binding::run_python([&] { return PyObject_CallObject(callable, arguments.get()); }));
    if (!result) {
        if (PyErr_Occurred() == nullptr) {
            PyErr_SetString(PyExc_SystemError, "error function returned NULL without setting an exception");
        }
        return std::nullopt;
    }
    if (!PyTuple_Check(result.get())) {
        try {
            binding::raise(PyExc_TypeError,
                           binding::text("'", binding::type_name(result.get()), "' object cannot be converted to 'PyTuple'"));
        } catch (const binding::Raised&) {
        }
        return std::nullopt;
    }
    const Py_ssize_t length = PyTuple_Size(result.get());
    if (length != 2) {
        try {
            binding::raise(PyExc_ValueError,
                           binding::text("expected tuple of length 2, but got tuple of length ", length));
        } catch (const binding::Raised&) {
        }
        return std::nullopt;
    }
    const std::optional<double> error = as_float(PyTuple_GetItem(result.get(), 0));
    if (!error) {
        return std::nullopt;
    }
    const std::optional<double> prediction = as_float(PyTuple_GetItem(result.get(), 1));
    if (!prediction) {
        return std::nullopt;
    }
    return ErrorResult{*error, *prediction};
}

// The failure of a wrapper whose function the collector took away, pending.
void set_cleared_failure() {
    try {
        binding::raise(PyExc_RuntimeError, "the error function was released by the garbage collector");
    } catch (const binding::Raised&) {
    }
}

}  // namespace

ErrorResult PythonError::compute(std::span<const std::uint64_t> values) const {
    if (slot_->holds()) {
        return failed;
    }
    binding::AcquireGil gil;
    // Our own reference: the function may run the collector, which may clear
    // this wrapper while the function is still running.
    const binding::Ref callable = callable_.clone();
    if (!callable) {
        set_cleared_failure();
    } else if (std::optional<ErrorResult> result = call(callable.get(), values)) {
        return *result;
    }
    std::optional<binding::PendingException> failure = binding::PendingException::take();
    if (!failure) {
        return failed;  // a failure always leaves its exception pending
    }
    // A second failure cannot reach here while the first waits, as the slot
    // was checked above; if it ever did, the first is kept and this one is
    // dropped on return, with the lock held.
    slot_->store(failure);
    return failed;
}

int PythonError::traverse(visitproc visit, void* arg) const noexcept {
    Py_VISIT(callable_.get());
    return 0;
}

void PythonError::clear() noexcept { callable_.reset(); }

}  // namespace native::quorra::errors
