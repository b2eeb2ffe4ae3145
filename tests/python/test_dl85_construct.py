"""`RawDL85` construction: parameters by position and keyword, conversions in
parameter order, option strings matched exactly with their messages, option
records read by attribute, and the order in which failures are reported."""
import types

import numpy as np
import pytest

from fixtures import XOR_X, XOR_Y, assert_same_tree, discrepancy
from vellic._native.quorra import RawDL85

NS = types.SimpleNamespace

PARAMETERS = ["min_sup", "max_depth", "max_error", "time_limit", "always_sort", "heuristic", "fast_d2",
              "similarity_lb", "dynamic_branching", "error_function_input", "discrepancy", "gain", "topk",
              "restart", "purity", "error_function"]

HEURISTICS = "none, gini, information_gain, weighted_entropy"
INPUTS = "class_counts, indices"
STRATEGIES = "monotonic, exponential, luby"


def topk(**fields):
    return NS(**{"initial_value": 1, "limit": None, "step_strategy": "luby", "base": 1, **fields})


def gain(**fields):
    return NS(**{"min_gain": 0.0, "epsilon": 0.01, "limit": 1.0, "step_strategy": "exponential", "base": 2,
                 **fields})


def restart(**fields):
    return NS(**{"limit": 1.0, **fields})


def purity(**fields):
    return NS(**{"min_purity": 0.9, "epsilon": 0.05, **fields})


def without(record, field):
    fields = dict(vars(record))
    del fields[field]
    return NS(**fields)


def count_errors(counts):
    return float(sum(counts) - max(counts, default=0)), 0.0


# ---------------------------------------------------------------- accepted values

ACCEPTED = [
    {},
    {"min_sup": 0, "max_depth": 0},
    {"min_sup": 2**64 - 1, "max_depth": 2**64 - 1},
    {"max_error": 5},  # an int goes through the float conversion
    {"max_error": -1.0, "time_limit": -3.0},  # numbers are not range-checked
    {"max_error": float("nan"), "time_limit": float("nan")},
    {"max_error": None},
    {"always_sort": np.True_, "fast_d2": np.False_},
    {"heuristic": "gini"}, {"heuristic": "information_gain"}, {"heuristic": "weighted_entropy"},
    {"error_function_input": "indices", "error_function": count_errors},
    {"error_function": "not callable"},  # not checked until the search calls it
    {"discrepancy": discrepancy(limit=3, step_strategy="exponential", base=2**64 - 1)},
    {"discrepancy": None, "gain": None, "topk": None, "restart": None, "purity": None},
    {"gain": gain(min_gain=1, epsilon=0, limit=2)},
    {"topk": topk(step_strategy="monotonic")},
    {"restart": restart(limit=1e-9)}, {"restart": restart(limit=float("inf"))},
    {"purity": purity(min_purity=1, epsilon=0)},
    {"discrepancy": discrepancy(), "gain": gain(), "topk": topk(), "restart": restart(), "purity": purity()},
]


@pytest.mark.parametrize("settings", ACCEPTED)
def test_accepted_settings(settings):
    assert type(RawDL85(**settings)) is RawDL85


def test_every_parameter_by_position():
    values = [1, 2, None, 600.0, True, "none", True, True, True, "class_counts",
              discrepancy(), None, topk(), None, purity(), count_errors]
    assert len(values) == len(PARAMETERS)
    model = RawDL85(*values)
    model.fit(XOR_X, XOR_Y)
    assert model.error == 0.0
    with pytest.raises(TypeError, match=r"^RawDL85\(\) takes at most 16 positional arguments \(17 given\)$"):
        RawDL85(*values, None)


def test_str_subclass_and_record_subclass_are_accepted():
    class Name(str):
        pass

    class Spec:
        initial_value = 0
        limit = None
        step_strategy = Name("luby")
        base = 1

    RawDL85(heuristic=Name("gini"), discrepancy=Spec())


# ---------------------------------------------------------------- argument failures

# (keywords, exception type, exact message or None, text the message contains)
PARAMETER_ERRORS = [
    ({"min_sup": -1}, OverflowError, "can't convert negative int to unsigned", None),
    ({"max_depth": 2**64}, OverflowError, "int too big to convert", None),
    ({"min_sup": 1.0}, TypeError, None, "argument 'min_sup'"),
    ({"max_depth": "2"}, TypeError, None, "argument 'max_depth'"),
    ({"max_error": "1"}, TypeError, None, "argument 'max_error'"),
    ({"time_limit": None}, TypeError, None, "argument 'time_limit'"),
    ({"always_sort": 1}, TypeError, None, "argument 'always_sort'"),
    ({"fast_d2": None}, TypeError, None, "argument 'fast_d2'"),
    ({"similarity_lb": "yes"}, TypeError, None, "argument 'similarity_lb'"),
    ({"dynamic_branching": 0}, TypeError, None, "argument 'dynamic_branching'"),
    ({"heuristic": None}, TypeError, None, "argument 'heuristic'"),
    ({"error_function_input": b"indices"}, TypeError, None, "argument 'error_function_input'"),
    ({"depth": 2}, TypeError, "RawDL85() got an unexpected keyword argument 'depth'", None),
    ({"heuristic": "Gini"}, ValueError,
     f'unknown heuristic "Gini"; expected one of {HEURISTICS}', None),
    ({"heuristic": " gini"}, ValueError,
     f'unknown heuristic " gini"; expected one of {HEURISTICS}', None),
    ({"heuristic": 'a"b\\c\n\t\x01'}, ValueError,
     f'unknown heuristic "a\\"b\\\\c\\n\\t\\x01"; expected one of {HEURISTICS}', None),
    # a str that UTF-8 cannot encode is an unknown value like any other; a
    # lone surrogate is shown escaped as Python writes it, valid text as is
    ({"heuristic": "\ud800"}, ValueError,
     f'unknown heuristic "\\ud800"; expected one of {HEURISTICS}', None),
    ({"heuristic": "gini\udfff"}, ValueError,
     f'unknown heuristic "gini\\udfff"; expected one of {HEURISTICS}', None),
    ({"heuristic": "\ud83d\ude00 \U0001f600 \ud7ff\ue000"}, ValueError,
     f'unknown heuristic "\\ud83d\\ude00 \U0001f600 \ud7ff\ue000"; expected one of {HEURISTICS}', None),
    ({"error_function_input": "\udcff"}, ValueError,
     f'unknown error_function_input "\\udcff"; expected one of {INPUTS}', None),
    ({"topk": topk(step_strategy="luby\ud800")}, ValueError,
     f'unknown step_strategy "luby\\ud800"; expected one of {STRATEGIES}', None),
    ({"error_function_input": "rows"}, ValueError,
     f'unknown error_function_input "rows"; expected one of {INPUTS}', None),
    ({"discrepancy": discrepancy(step_strategy="Luby")}, ValueError,
     f'unknown step_strategy "Luby"; expected one of {STRATEGIES}', None),
    ({"gain": gain(step_strategy="")}, ValueError,
     f'unknown step_strategy ""; expected one of {STRATEGIES}', None),
    ({"topk": topk(step_strategy="linear")}, ValueError,
     f'unknown step_strategy "linear"; expected one of {STRATEGIES}', None),
    # row indices would be scored by the misclassification count
    ({"error_function_input": "indices"}, ValueError,
     'error_function_input "indices" requires an error_function', None),
    ({"error_function_input": "indices", "error_function": None}, ValueError,
     'error_function_input "indices" requires an error_function', None),
]


@pytest.mark.parametrize("settings, kind, message, fragment", PARAMETER_ERRORS)
def test_parameter_errors(settings, kind, message, fragment):
    with pytest.raises(kind) as raised:
        RawDL85(**settings)
    assert type(raised.value) is kind
    if message is not None:
        assert str(raised.value) == message
    if fragment is not None:
        assert str(raised.value).startswith(fragment + ": ")


def test_given_twice_is_a_type_error():
    with pytest.raises(TypeError, match=r"^RawDL85\(\) got multiple values for argument 'min_sup'$"):
        RawDL85(1, min_sup=1)


# ---------------------------------------------------------------- option records

# (parameter, record, failed field, type of the conversion error)
FIELD_ERRORS = [
    ("discrepancy", discrepancy(initial_value=-1), "DiscrepancySpec.initial_value", OverflowError),
    ("discrepancy", discrepancy(initial_value=1.5), "DiscrepancySpec.initial_value", TypeError),
    ("discrepancy", discrepancy(limit=-1), "DiscrepancySpec.limit", OverflowError),
    ("discrepancy", discrepancy(limit=2**64), "DiscrepancySpec.limit", OverflowError),
    ("discrepancy", discrepancy(step_strategy=None), "DiscrepancySpec.step_strategy", TypeError),
    ("discrepancy", discrepancy(base="1"), "DiscrepancySpec.base", TypeError),
    ("gain", gain(min_gain="0"), "GainSpec.min_gain", TypeError),
    ("gain", gain(epsilon=None), "GainSpec.epsilon", TypeError),
    ("gain", gain(limit=None), "GainSpec.limit", TypeError),  # float fields take no None
    ("gain", gain(step_strategy=1), "GainSpec.step_strategy", TypeError),
    ("gain", gain(base=-2), "GainSpec.base", OverflowError),
    ("topk", topk(initial_value=None), "TopKSpec.initial_value", TypeError),
    ("topk", topk(limit=-1), "TopKSpec.limit", OverflowError),
    ("topk", topk(base=2.0), "TopKSpec.base", TypeError),
    ("restart", restart(limit=None), "RestartSpec.limit", TypeError),
    ("restart", restart(limit="1s"), "RestartSpec.limit", TypeError),
    ("purity", purity(min_purity=[]), "PuritySpec.min_purity", TypeError),
    ("purity", purity(epsilon=None), "PuritySpec.epsilon", TypeError),
]


@pytest.mark.parametrize("limit, shown", [(0, "0"), (0.0, "0"), (-0.0, "-0"), (-1.5, "-1.5"),
                                          (float("nan"), "NaN"), (float("-inf"), "-inf")])
def test_a_restart_limit_that_leaves_a_pass_no_time_is_refused(limit, shown):
    # every pass would stop at its root: a fit without a time limit would
    # never return
    with pytest.raises(ValueError) as raised:
        RawDL85(restart=restart(limit=limit))
    assert str(raised.value) == (
        f"argument 'restart': RestartSpec.limit must be a positive number of seconds, found {shown}")


@pytest.mark.parametrize("parameter, record, field, cause", FIELD_ERRORS)
def test_field_errors_name_record_and_field(parameter, record, field, cause):
    with pytest.raises(TypeError) as raised:
        RawDL85(**{parameter: record})
    assert str(raised.value) == f"argument '{parameter}': failed to extract field {field}"
    assert type(raised.value.__cause__) is cause


def test_a_record_missing_a_field_raises_the_attribute_error():
    with pytest.raises(AttributeError, match="base"):
        RawDL85(discrepancy=without(discrepancy(), "base"))
    with pytest.raises(AttributeError):
        RawDL85(gain={"min_gain": 0.0, "epsilon": 0.1, "limit": 1.0, "step_strategy": "luby", "base": 1})


def test_fields_are_read_in_order():
    # limit is missing, but initial_value comes first
    record = without(discrepancy(initial_value=-1), "limit")
    with pytest.raises(TypeError, match="DiscrepancySpec.initial_value"):
        RawDL85(discrepancy=record)


def test_an_attribute_that_raises_passes_its_exception_through():
    class Spec:
        @property
        def min_purity(self):
            raise ZeroDivisionError("no purity")

    with pytest.raises(ZeroDivisionError, match="no purity"):
        RawDL85(purity=Spec())


def test_an_interrupt_in_a_conversion_is_not_wrapped():
    class Interrupting:
        def __index__(self):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        RawDL85(topk=topk(base=Interrupting()))


# ---------------------------------------------------------------- precedence

# Every parameter converts before any option string is matched; the strings
# are matched heuristic, error_function_input, then the step strategies of
# the discrepancy, gain and top-k records.
PRECEDENCE = [
    ({"heuristic": "bad", "dynamic_branching": 1}, TypeError, "argument 'dynamic_branching'"),
    ({"heuristic": "bad", "purity": without(purity(), "epsilon")}, AttributeError, None),
    ({"heuristic": "bad", "topk": topk(limit=-1)}, TypeError, "TopKSpec.limit"),
    ({"error_function_input": "bad", "error_function": None, "restart": restart(limit=None)},
     TypeError, "RestartSpec.limit"),
    ({"heuristic": "bad", "discrepancy": discrepancy(step_strategy="bad")}, ValueError, "unknown heuristic"),
    ({"heuristic": "bad", "error_function_input": "bad"}, ValueError, "unknown heuristic"),
    ({"error_function_input": "bad", "gain": gain(step_strategy="bad")}, ValueError,
     "unknown error_function_input"),
    ({"error_function_input": "indices", "topk": topk(step_strategy="bad")}, ValueError,
     "error_function_input \"indices\" requires"),
    ({"heuristic": "bad", "error_function_input": "indices"}, ValueError, "unknown heuristic"),
    ({"gain": gain(step_strategy="g"), "discrepancy": discrepancy(step_strategy="d")}, ValueError,
     'unknown step_strategy "d"'),
    ({"topk": topk(step_strategy="t"), "gain": gain(step_strategy="g")}, ValueError,
     'unknown step_strategy "g"'),
    # an option string holding a lone surrogate converts like any str
    ({"heuristic": "\ud800", "fast_d2": 1}, TypeError, "argument 'fast_d2'"),
    ({"heuristic": "\ud800", "discrepancy": discrepancy(base=-1)}, TypeError, "DiscrepancySpec.base"),
    ({"gain": gain(step_strategy="\ud800"), "purity": purity(epsilon="x")}, TypeError, "PuritySpec.epsilon"),
    ({"heuristic": "\ud800", "error_function_input": "bad"}, ValueError, 'unknown heuristic "\\ud800"'),
    ({"gain": gain(step_strategy="\udcff"), "discrepancy": discrepancy(step_strategy="d")}, ValueError,
     'unknown step_strategy "d"'),
    ({"min_sup": -1, "max_depth": "x"}, OverflowError, None),
    ({"discrepancy": discrepancy(base=-1), "gain": gain(limit=None)}, TypeError, "DiscrepancySpec.base"),
]


@pytest.mark.parametrize("settings, kind, fragment", PRECEDENCE)
def test_precedence(settings, kind, fragment):
    with pytest.raises(kind) as raised:
        RawDL85(**settings)
    assert type(raised.value) is kind
    if fragment is not None:
        assert fragment in str(raised.value)


# ---------------------------------------------------------------- what the settings do

def test_defaults_fit_an_optimal_depth_two_tree():
    model = RawDL85()
    model.fit(XOR_X, XOR_Y)
    assert model.error == 0.0
    assert len(model.tree_arrays()["value"]) == 7


def test_max_error_bounds_the_root():
    # below every tree's error: nothing is found
    model = RawDL85(max_depth=1, max_error=1.0)
    model.fit(XOR_X, XOR_Y)
    assert model.statistics["error"] == float("inf")


@pytest.mark.parametrize("bound", [None, float("nan"), float("inf")])
def test_nan_max_error_is_no_bound(bound):
    rng = np.random.default_rng(3)
    x = rng.integers(0, 2, size=(30, 5)).astype(np.float64)
    y = rng.integers(0, 2, size=30)
    reference = RawDL85(max_depth=3)
    reference.fit(x, y)
    model = RawDL85(max_depth=3, max_error=bound)
    model.fit(x, y)
    assert model.error == reference.error
    assert model.statistics["error"] == reference.statistics["error"]
    assert_same_tree(model.tree_arrays(), reference.tree_arrays())
