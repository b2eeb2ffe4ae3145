// The option records of RawDL85, read by attribute from any Python object
// (the `vellic` package passes small dataclasses; a namespace with the right
// names works as well). None, or a parameter left out, adds no rule.
//
// | parameter     | record          | fields, in read order                          |
// |---------------|-----------------|------------------------------------------------|
// | `discrepancy` | DiscrepancySpec | initial_value, limit (int or None), step_strategy, base |
// | `gain`        | GainSpec        | min_gain, epsilon, limit (floats), step_strategy, base  |
// | `topk`        | TopKSpec        | initial_value, limit (int or None), step_strategy, base |
// | `restart`     | RestartSpec     | limit (float, seconds)                         |
// | `purity`      | PuritySpec      | min_purity, epsilon (floats)                   |
//
// A missing attribute raises the attribute access's own AttributeError. A
// value that does not convert raises TypeError "argument '{parameter}':
// failed to extract field {Record}.{field}" with the conversion's error as
// its `__cause__`; integers take the index conversion (no floats, nothing
// negative or above 2^64 - 1), floats Python's float conversion.
// `step_strategy` stays a string here: names are matched only once every
// parameter has converted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "native/binding/python.hpp"

namespace native::quorra::rules {

// A DiscrepancySpec or a TopKSpec: the two rules on a count read the same
// fields.
struct CountSpec {
    std::uint64_t initial_value;
    std::optional<std::uint64_t> limit;  // None: no limit
    std::string step_strategy;
    std::uint64_t base;
};

struct GainSpec {
    double min_gain;
    double epsilon;
    double limit;
    std::string step_strategy;
    std::uint64_t base;
};

struct RestartSpec {
    double limit;
};

struct PuritySpec {
    double min_purity;
    double epsilon;
};

// Each takes the parameter's value (null when left out) and gives nullopt for
// null or None.
std::optional<CountSpec> read_discrepancy(PyObject* value);
std::optional<GainSpec> read_gain(PyObject* value);
std::optional<CountSpec> read_topk(PyObject* value);
std::optional<RestartSpec> read_restart(PyObject* value);
std::optional<PuritySpec> read_purity(PyObject* value);

}  // namespace native::quorra::rules
