// Reading a record: one attribute access and one conversion per field, in
// the listed order, so the first field that fails is the one reported.
#include "native/quorra/rules/records.hpp"

#include <string_view>

#include "native/binding/convert.hpp"
#include "native/binding/error.hpp"
#include "native/binding/ref.hpp"
#include "native/binding/text.hpp"
#include "native/quorra/data/value_text.hpp"

namespace native::quorra::rules {

namespace {

// Replaces the pending conversion error by the TypeError that names the
// field, with the conversion error as its cause. Interrupts and other
// exceptions outside Exception pass unchanged.
[[noreturn]] void raise_field_error(const char* parameter, const char* record, const char* field) {
    if (PyErr_ExceptionMatches(PyExc_Exception) == 0) {
        binding::raise_pending();
    }
    std::optional<binding::PendingException> cause = binding::PendingException::take();
    const std::string message =
        binding::text("argument '", parameter, "': failed to extract field ", record, ".", field);
    binding::Ref text = binding::to_python(std::string_view(message));
    binding::Ref error = binding::Ref::checked(PyObject_CallFunctionObjArgs(PyExc_TypeError, text.get(), nullptr));
    if (cause) {
        PyException_SetCause(error.get(), binding::Ref::borrow(cause->value()).release());  // steals
    }
    PyErr_SetObject(PyExc_TypeError, error.get());
    throw binding::Raised{};
}

class Record {
public:
    Record(PyObject* object, const char* parameter, const char* name) noexcept
        : object_(object), parameter_(parameter), name_(name) {}

    template <class T>
    T field(const char* attribute) const {
        binding::Ref value = binding::Ref::checked(PyObject_GetAttrString(object_, attribute));
        try {
            return binding::FromPython<T>::convert(value.get());
        } catch (const binding::Raised&) {
            raise_field_error(parameter_, name_, attribute);
        }
    }

private:
    PyObject* object_;
    const char* parameter_;
    const char* name_;
};

bool absent(PyObject* value) { return value == nullptr || value == Py_None; }

std::optional<CountSpec> read_count(PyObject* value, const char* parameter, const char* name) {
    if (absent(value)) {
        return std::nullopt;
    }
    const Record record(value, parameter, name);
    CountSpec spec{};
    spec.initial_value = record.field<std::uint64_t>("initial_value");
    spec.limit = record.field<std::optional<std::uint64_t>>("limit");
    spec.step_strategy = record.field<std::string>("step_strategy");
    spec.base = record.field<std::uint64_t>("base");
    return spec;
}

}  // namespace

std::optional<CountSpec> read_discrepancy(PyObject* value) {
    return read_count(value, "discrepancy", "DiscrepancySpec");
}

std::optional<GainSpec> read_gain(PyObject* value) {
    if (absent(value)) {
        return std::nullopt;
    }
    const Record record(value, "gain", "GainSpec");
    GainSpec spec{};
    spec.min_gain = record.field<double>("min_gain");
    spec.epsilon = record.field<double>("epsilon");
    spec.limit = record.field<double>("limit");
    spec.step_strategy = record.field<std::string>("step_strategy");
    spec.base = record.field<std::uint64_t>("base");
    return spec;
}

std::optional<CountSpec> read_topk(PyObject* value) { return read_count(value, "topk", "TopKSpec"); }

std::optional<RestartSpec> read_restart(PyObject* value) {
    if (absent(value)) {
        return std::nullopt;
    }
    const Record record(value, "restart", "RestartSpec");
    RestartSpec spec{};
    spec.limit = record.field<double>("limit");
    // A pass gets `limit` seconds; with none at all (0, negative or NaN)
    // every pass stops at its root and the passes never end.
    if (!(spec.limit > 0.0)) {
        binding::raise(PyExc_ValueError, "argument 'restart': RestartSpec.limit must be a positive number of seconds, "
                                         "found " + data::value_text(spec.limit));
    }
    return spec;
}

std::optional<PuritySpec> read_purity(PyObject* value) {
    if (absent(value)) {
        return std::nullopt;
    }
    const Record record(value, "purity", "PuritySpec");
    PuritySpec spec{};
    spec.min_purity = record.field<double>("min_purity");
    spec.epsilon = record.field<double>("epsilon");
    return spec;
}

}  // namespace native::quorra::rules
