"""`RawConTree` construction and its result members: parameters by position
and keyword, conversions in parameter order before either option string is
matched, option strings forgiving of surrounding white space and of ASCII
capitals, and the members that refuse to answer before a fit."""
import numpy as np
import pytest

from fixtures import KEYS
from vellic._native.contree import RawConTree

PARAMETERS = ["min_sup", "max_depth", "max_time", "max_error", "max_gap", "split_selection",
              "sort_by_heuristic", "fast_d2", "use_lds", "random_state", "budget_schedule"]
STATISTICS = ["error", "duration", "cache_size", "cache_hits", "general_solver_calls",
              "specialized_solver_calls", "n_samples", "n_features"]
NOT_FITTED = "this estimator has not been fitted yet"

X = np.array([[1.0, 5.0], [2.0, 3.0], [3.0, 1.0], [4.0, 4.0], [5.0, 2.0], [6.0, 6.0]])
Y = np.array([0, 0, 1, 1, 0, 1], dtype=np.int64)


def split_message(word):
    return f"unknown split selection strategy `{word}` (expected one of: mid, first, random)"


def schedule_message(word):
    return f"unknown budget schedule `{word}` (expected one of: diagonal, square)"


def results(model):
    """Everything a fit leaves readable, the duration left out."""
    statistics = model.statistics
    del statistics["duration"]
    return model.tree_arrays(), statistics, model.status, model.error


def assert_same_results(a, b):
    (arrays_a, statistics_a, status_a, error_a), (arrays_b, statistics_b, status_b, error_b) = a, b
    for key in KEYS:
        np.testing.assert_array_equal(arrays_a[key], arrays_b[key], err_msg=key)
    assert (statistics_a, status_a, error_a) == (statistics_b, status_b, error_b)


# ---------------------------------------------------------------- accepted values

ACCEPTED = [
    {},
    # numbers are range-checked when a fit starts, not here
    {"min_sup": 0, "max_depth": 0, "max_time": -1.0},
    {"max_time": float("nan")},
    {"max_time": 5},  # an int goes through the float conversion
    {"min_sup": 2**64 - 1, "max_depth": 2**64 - 1, "max_gap": 2**64 - 1},
    {"max_error": None, "random_state": None},
    {"max_error": 0, "random_state": 0},
    {"max_error": 2**64 - 1, "random_state": 2**64 - 1},
    {"sort_by_heuristic": np.True_, "fast_d2": np.False_, "use_lds": np.True_},
    {"split_selection": "first", "budget_schedule": "square"},
    {"split_selection": "random"},
]


@pytest.mark.parametrize("settings", ACCEPTED)
def test_accepted_settings_leave_an_unfitted_object(settings):
    model = RawConTree(**settings)
    assert type(model) is RawConTree
    with pytest.raises(RuntimeError, match=f"^{NOT_FITTED}$"):
        model.error


def test_every_parameter_by_position_and_by_keyword():
    values = [1, 2, 60.0, None, 0, "first", True, False, True, 7, "square"]
    assert len(values) == len(PARAMETERS)
    by_position = RawConTree(*values)
    by_keyword = RawConTree(**dict(reversed(list(zip(PARAMETERS, values)))))
    by_position.fit(X, Y)
    by_keyword.fit(X, Y)
    assert_same_results(results(by_position), results(by_keyword))
    with pytest.raises(TypeError, match=r"^RawConTree\(\) takes at most 11 positional arguments \(12 given\)$"):
        RawConTree(*values, None)


def test_binding_errors_name_the_call():
    with pytest.raises(TypeError, match=r"^RawConTree\(\) got an unexpected keyword argument 'depth'$"):
        RawConTree(depth=2)
    with pytest.raises(TypeError, match=r"^RawConTree\(\) got multiple values for argument 'min_sup'$"):
        RawConTree(1, min_sup=1)


# ---------------------------------------------------------------- option strings

# (given, the word it means): white space (Unicode's) is trimmed at both ends
# and ASCII capitals are lowered before matching
FOLDED = [
    ("split_selection", " First\t", "first"),
    ("split_selection", "FIRST", "first"),
    ("split_selection", "\u00a0\u2003MiD\n\r\u3000", "mid"),
    ("split_selection", "\x0b\x0crandom\u0085", "random"),
    ("budget_schedule", "Square ", "square"),
    ("budget_schedule", "\u2028DIAGONAL\u202f", "diagonal"),
]


@pytest.mark.parametrize("option, given, word", FOLDED)
def test_option_strings_are_trimmed_and_lower_cased(option, given, word):
    settings = {"max_depth": 3, "fast_d2": False, "random_state": 5}
    if option == "budget_schedule":
        settings["use_lds"] = True
    folded = RawConTree(**settings, **{option: given})
    plain = RawConTree(**settings, **{option: word})
    folded.fit(X, Y)
    plain.fit(X, Y)
    assert_same_results(results(folded), results(plain))


# (keywords, exact message): the folded text fills the placeholder
OPTION_ERRORS = [
    ({"split_selection": "median"}, split_message("median")),
    ({"split_selection": "  MEDIAN\t"}, split_message("median")),
    ({"split_selection": ""}, split_message("")),
    ({"split_selection": " \t "}, split_message("")),
    # only ASCII letters are lower-cased: a non-ASCII capital stays as it is
    ({"split_selection": "MÍD"}, split_message("mÍd")),
    ({"split_selection": "FİRST"}, split_message("fİrst")),
    # white space inside the word, and characters that are not white space
    ({"split_selection": "m id"}, split_message("m id")),
    ({"split_selection": "\u200bmid"}, split_message("\u200bmid")),
    ({"split_selection": "mid\x00"}, split_message("mid\x00")),
    ({"budget_schedule": "spiral"}, schedule_message("spiral")),
    ({"budget_schedule": " Spiral\u3000"}, schedule_message("spiral")),
    # the split selection is matched first
    ({"split_selection": "median", "budget_schedule": "spiral"}, split_message("median")),
    # a lone surrogate is shown escaped as Python writes it, valid text as is
    ({"split_selection": "\ud800"}, split_message("\\ud800")),
    ({"budget_schedule": "\udfff"}, schedule_message("\\udfff")),
    ({"split_selection": " Mid\udc80\t"}, split_message("mid\\udc80")),
    ({"budget_schedule": "\udbff\udc00SQUARE"}, schedule_message("\\udbff\\udc00square")),
    ({"split_selection": "\U0001f600mid"}, split_message("\U0001f600mid")),
    ({"split_selection": "\ud800", "budget_schedule": "\udfff"}, split_message("\\ud800")),
    ({"split_selection": "first", "budget_schedule": "\udfff"}, schedule_message("\\udfff")),
]


@pytest.mark.parametrize("settings, message", OPTION_ERRORS)
def test_unknown_option_strings(settings, message):
    with pytest.raises(ValueError) as raised:
        RawConTree(**settings)
    assert type(raised.value) is ValueError
    assert str(raised.value) == message


def test_str_subclass_is_accepted():
    class Word(str):
        pass

    RawConTree(split_selection=Word(" Random"), budget_schedule=Word("square"))


# ---------------------------------------------------------------- conversions

# (keywords, exception type, start of the message): every failure names its
# parameter, range errors included
CONVERSION_ERRORS = [
    ({"min_sup": -1}, OverflowError, "argument 'min_sup': can't convert negative int to unsigned"),
    ({"max_depth": 2**64}, OverflowError, "argument 'max_depth': int too big to convert"),
    ({"max_error": -1}, OverflowError, "argument 'max_error': can't convert negative int to unsigned"),
    ({"max_gap": -5}, OverflowError, "argument 'max_gap': can't convert negative int to unsigned"),
    ({"random_state": 2**64}, OverflowError, "argument 'random_state': int too big to convert"),
    ({"min_sup": 1.0}, TypeError, "argument 'min_sup': "),
    ({"max_depth": "3"}, TypeError, "argument 'max_depth': "),
    ({"max_time": None}, TypeError, "argument 'max_time': "),
    ({"max_time": "1.0"}, TypeError, "argument 'max_time': "),
    ({"max_error": 1.5}, TypeError, "argument 'max_error': "),
    ({"max_gap": None}, TypeError, "argument 'max_gap': "),
    ({"split_selection": None}, TypeError, "argument 'split_selection': "),
    ({"split_selection": b"mid"}, TypeError, "argument 'split_selection': "),
    ({"sort_by_heuristic": 1}, TypeError, "argument 'sort_by_heuristic': "),
    ({"fast_d2": None}, TypeError, "argument 'fast_d2': "),
    ({"use_lds": "yes"}, TypeError, "argument 'use_lds': "),
    ({"random_state": 0.5}, TypeError, "argument 'random_state': "),
    ({"budget_schedule": 1}, TypeError, "argument 'budget_schedule': "),
    # in parameter order: the first failing conversion is reported
    ({"min_sup": -1, "max_depth": "3"}, OverflowError, "argument 'min_sup': "),
    ({"max_time": None, "max_error": -1}, TypeError, "argument 'max_time': "),
    # every argument is converted before either option string is matched
    ({"split_selection": "median", "use_lds": 1}, TypeError, "argument 'use_lds': "),
    ({"split_selection": "median", "budget_schedule": 5}, TypeError, "argument 'budget_schedule': "),
    ({"budget_schedule": "spiral", "random_state": -1}, OverflowError, "argument 'random_state': "),
]


@pytest.mark.parametrize("settings, kind, start", CONVERSION_ERRORS)
def test_conversion_errors_name_the_parameter(settings, kind, start):
    with pytest.raises(kind) as raised:
        RawConTree(**settings)
    assert type(raised.value) is kind
    assert str(raised.value).startswith(start), str(raised.value)


# ---------------------------------------------------------------- result members

MEMBERS = {
    "tree_arrays": lambda model: model.tree_arrays(),
    "statistics": lambda model: model.statistics,
    "status": lambda model: model.status,
    "error": lambda model: model.error,
}


@pytest.mark.parametrize("member", list(MEMBERS))
def test_result_members_refuse_before_a_fit(member):
    model = RawConTree()
    with pytest.raises(RuntimeError) as raised:
        MEMBERS[member](model)
    assert str(raised.value) == NOT_FITTED


@pytest.mark.parametrize("member", list(MEMBERS))
def test_result_members_refuse_after_only_failed_fits(member):
    model = RawConTree(min_sup=0)
    with pytest.raises(ValueError):
        model.fit(X, Y)
    with pytest.raises(ValueError):
        model.fit_anytime(X, Y)
    with pytest.raises(RuntimeError, match=f"^{NOT_FITTED}$"):
        MEMBERS[member](model)


def test_result_members_after_a_fit():
    model = RawConTree(max_depth=2)
    model.fit(X, Y)
    statistics = model.statistics
    assert list(statistics) == STATISTICS
    assert type(statistics["duration"]) is float and statistics["duration"] >= 0.0
    assert all(type(statistics[key]) is int for key in STATISTICS if key != "duration")
    assert (statistics["n_samples"], statistics["n_features"]) == X.shape
    assert type(model.error) is int and model.error == statistics["error"]
    assert model.status == "optimal"
    arrays = model.tree_arrays()
    assert list(arrays) == KEYS
    # new objects on every read
    assert model.statistics is not statistics and model.statistics.keys() == statistics.keys()
    again = model.tree_arrays()
    for key in KEYS:
        assert again[key] is not arrays[key]
        np.testing.assert_array_equal(again[key], arrays[key])


def test_a_root_leaf_is_written_as_one_node():
    # one class: the root is a leaf without error
    model = RawConTree()
    model.fit(X, np.full(len(X), 2, dtype=np.int64))
    arrays = model.tree_arrays()
    assert arrays["children_left"].tolist() == [-1]
    assert arrays["children_right"].tolist() == [-1]
    assert arrays["feature"].tolist() == [-1]
    assert np.isnan(arrays["threshold"]).tolist() == [True]
    assert arrays["value"].tolist() == [2]
    assert arrays["error"].tolist() == [0]
    assert model.error == 0 and model.status == "optimal"
