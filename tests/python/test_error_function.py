"""The user's error function in `RawDL85`: what it is called with, how its
answer is read, how its failures are kept and raised after the pass, and a
clustering error on row indices against a brute-force optimum."""
import collections
import gc
import sys

import numpy as np
import pytest

from vellic._native.quorra import RawDL85

from fixtures import XOR_X, XOR_Y, assert_same_tree, discrepancy
from oracle import apply_arrays, bit_columns, mask_rows, misclassification, optimal_cost


class Recorder:
    """An error function that keeps every list it is given."""

    def __init__(self, score=misclassification):
        self.calls = []
        self.score = score

    def __call__(self, values):
        self.calls.append(values)
        return self.score(values)


# ---------------------------------------------------------------- the values passed

def test_class_counts_are_a_new_list_of_ints_per_call():
    recorder = Recorder()
    model = RawDL85(error_function=recorder)
    model.fit(XOR_X, XOR_Y)
    assert recorder.calls
    assert recorder.calls[0] == [2, 2]  # the root: two rows of each class
    assert all(type(call) is list and len(call) == 2 for call in recorder.calls)
    assert all(type(value) is int for call in recorder.calls for value in call)
    assert len({id(call) for call in recorder.calls}) == len(recorder.calls)
    assert model.error == 0.0


def test_a_python_misclassification_gives_the_native_tree():
    rng = np.random.default_rng(5)
    x = rng.integers(0, 2, size=(50, 6)).astype(np.float64)
    y = rng.integers(0, 3, size=50)
    y[:3] = [0, 1, 2]
    for fast_d2 in (True, False):
        native = RawDL85(max_depth=3, fast_d2=fast_d2, similarity_lb=False)
        native.fit(x, y)
        python = RawDL85(max_depth=3, fast_d2=fast_d2, similarity_lb=False, error_function=misclassification)
        python.fit(x, y)
        assert python.error == native.error
        assert_same_tree(python.tree_arrays(), native.tree_arrays())


def test_without_labels_the_function_gets_empty_lists():
    recorder = Recorder(lambda counts: (0.0, 0.0))
    model = RawDL85(error_function=recorder)
    model.fit(XOR_X)
    assert recorder.calls and all(call == [] for call in recorder.calls)


def test_indices_are_each_row_once():
    rng = np.random.default_rng(9)
    x = rng.integers(0, 2, size=(37, 4)).astype(np.float64)
    recorder = Recorder(lambda rows: (float(len(rows) % 3), 0.0))
    model = RawDL85(max_depth=2, error_function_input="indices", error_function=recorder)
    model.fit(x)
    assert sorted(recorder.calls[0]) == list(range(37))
    for call in recorder.calls:
        assert len(call) == len(set(call))
        assert all(type(row) is int and 0 <= row < 37 for row in call)
    # each list is the rows of an itemset: the rows that agree with all of
    # the list's common feature values, no more
    for call in recorder.calls:
        rows = np.array(call)
        common = [(f, x[rows[0], f]) for f in range(4) if np.all(x[rows, f] == x[rows[0], f])]
        selected = np.all([x[:, f] == v for f, v in common], axis=0) if common else np.ones(37, bool)
        assert set(np.flatnonzero(selected).tolist()) == set(call)


# ---------------------------------------------------------------- the answer

@pytest.mark.parametrize("answer, error, prediction", [
    ((0.5, 1), 0.5, 1.0),
    ((-1.0, 2.0), -1.0, 2.0),  # a real -1.0 is not a failure
    ((np.float64(0.25), np.int64(3)), 0.25, 3.0),
    ((True, 0), 1.0, 0.0),
])
def test_accepted_answers(answer, error, prediction):
    model = RawDL85(max_depth=0, error_function=lambda counts: answer)
    model.fit(XOR_X, XOR_Y)
    assert model.error == error
    assert model.tree_arrays()["value"][0] == prediction


def test_tuple_subclasses_and_float_conversions_are_accepted():
    Pair = collections.namedtuple("Pair", "error value")

    class Number:
        def __float__(self):
            return 4.5

    model = RawDL85(max_depth=0, error_function=lambda counts: Pair(Number(), 1))
    model.fit(XOR_X, XOR_Y)
    assert model.error == 4.5


# (answer, exception type, exact message or None)
MALFORMED = [
    ([0.5, 1], TypeError, "'list' object cannot be converted to 'PyTuple'"),
    (None, TypeError, "'NoneType' object cannot be converted to 'PyTuple'"),
    (0.5, TypeError, "'float' object cannot be converted to 'PyTuple'"),
    ((1, 2, 3), ValueError, "expected tuple of length 2, but got tuple of length 3"),
    ((), ValueError, "expected tuple of length 2, but got tuple of length 0"),
    (("a", 1), TypeError, None),  # Python's own float conversion message
    ((1, None), TypeError, None),
]


@pytest.mark.parametrize("answer, kind, message", MALFORMED)
def test_malformed_answers(answer, kind, message):
    model = RawDL85(error_function=lambda counts: answer)
    with pytest.raises(kind) as raised:
        model.fit(XOR_X, XOR_Y)
    assert type(raised.value) is kind
    if message is not None:
        assert str(raised.value) == message
    with pytest.raises(RuntimeError, match="not been fitted"):
        model.error


def test_a_float_conversion_that_raises_is_that_exception():
    class Bad:
        def __float__(self):
            raise ArithmeticError("no float")

    model = RawDL85(error_function=lambda counts: (1.0, Bad()))
    with pytest.raises(ArithmeticError, match="no float"):
        model.fit(XOR_X, XOR_Y)


# ---------------------------------------------------------------- failures

class FailsOnCall:
    """Scores normally until call `n`, which raises one kept exception."""

    def __init__(self, n):
        self.n = n
        self.count = 0
        self.exception = LookupError("third call")

    def __call__(self, counts):
        self.count += 1
        if self.count == self.n:
            raise self.exception
        return misclassification(counts)


def test_fit_raises_the_same_exception_object_after_the_pass():
    function = FailsOnCall(3)
    model = RawDL85(max_depth=3, fast_d2=False, error_function=function)
    rng = np.random.default_rng(1)
    x = rng.integers(0, 2, size=(30, 5)).astype(np.float64)
    y = rng.integers(0, 2, size=30)
    with pytest.raises(LookupError) as raised:
        model.fit(x, y)
    assert raised.value is function.exception
    assert raised.value.__traceback__ is not None
    assert function.count == 3  # no call after the failure
    # the pass ran to its end and replaced the statistics, yet no mark is set
    with pytest.raises(RuntimeError, match="not been fitted"):
        model.statistics


def test_fit_anytime_raises_after_the_failing_pass():
    rng = np.random.default_rng(4)
    x = rng.integers(0, 2, size=(40, 6)).astype(np.float64)
    y = rng.integers(0, 2, size=40)
    counter = Recorder()
    reports = []
    probe = RawDL85(max_depth=3, fast_d2=False, discrepancy=discrepancy(), error_function=counter)
    probe.fit_anytime(x, y, lambda *args: reports.append(len(counter.calls)))
    assert len(reports) >= 2
    first_pass_calls = reports[0]

    function = FailsOnCall(first_pass_calls + 1)
    callbacks = []
    model = RawDL85(max_depth=3, fast_d2=False, discrepancy=discrepancy(), error_function=function)
    with pytest.raises(LookupError) as raised:
        model.fit_anytime(x, y, lambda *args: callbacks.append(args))
    assert raised.value is function.exception
    assert len(callbacks) == 1  # the first pass was reported, the failing one ended the call
    assert function.count == first_pass_calls + 1


def test_the_next_call_starts_with_an_empty_slot():
    function = FailsOnCall(2)
    model = RawDL85(max_depth=1, error_function=function)
    with pytest.raises(LookupError):
        model.fit(XOR_X, XOR_Y)
    # later calls score normally again: the failure was raised once
    model.fit(XOR_X, XOR_Y)
    assert model.error == 2.0
    assert model.status == "optimal"


@pytest.mark.parametrize("method", ["fit", "fit_anytime"])
@pytest.mark.parametrize("fast_d2", [True, False])
def test_a_fit_after_a_failure_searches_afresh(method, fast_d2):
    # The failed pass scored its later leaves +inf without the function;
    # continuing on that cache would report a worse tree as optimal.
    rng = np.random.default_rng(7)
    x = (rng.random((24, 5)) < 0.5).astype(np.float64)
    y = (x[:, 0].astype(np.int64) ^ x[:, 1].astype(np.int64) ^ (rng.random(24) < 0.2)).astype(np.int64)
    reference = RawDL85(max_depth=3, fast_d2=fast_d2)
    reference.fit(x, y)

    function = FailsOnCall(3)
    model = RawDL85(max_depth=3, fast_d2=fast_d2, error_function=function)
    fit = getattr(model, method)
    call = (lambda: fit(x, y)) if method == "fit" else (lambda: fit(x, y, lambda *args: None))
    with pytest.raises(LookupError):
        call()
    calls_before = function.count
    call()
    assert function.count > calls_before
    assert model.error == reference.error
    assert model.status == "optimal"
    # the new search is continued as usual by later fits
    call()
    assert model.error == reference.error


def test_the_function_may_not_touch_its_own_search():
    holder = {}

    def function(counts):
        holder["model"].error  # the fit holds the object exclusively
        return misclassification(counts)

    holder["model"] = model = RawDL85(error_function=function)
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        model.fit(XOR_X, XOR_Y)


def test_a_non_callable_function_fails_at_its_first_call():
    model = RawDL85(error_function=42)
    with pytest.raises(TypeError, match="not callable"):
        model.fit(XOR_X, XOR_Y)


def test_the_search_and_its_depth2_solver_each_hold_the_function():
    function = Recorder()
    before = sys.getrefcount(function)
    model = RawDL85(error_function=function)
    # one each for the search and its depth-2 solver, one for the object's
    # settings, from which a search spoiled by a failure is built anew
    assert sys.getrefcount(function) == before + 3
    model.fit(XOR_X, XOR_Y)
    del model
    gc.collect()
    assert sys.getrefcount(function) == before


# ---------------------------------------------------------------- clustering on row indices

def squared_deviation(targets):
    def error(rows):
        values = targets[rows]
        if len(values) == 0:
            return 0.0, 0.0
        mean = float(values.mean())
        return float(((values - mean) ** 2).sum()), mean
    return error


@pytest.mark.parametrize("seed", range(10))
def test_clustering_on_row_indices_finds_the_brute_force_optimum(seed):
    rng = np.random.default_rng(100 + seed)
    rows, features = int(rng.integers(3, 16)), int(rng.integers(1, 5))
    x = rng.integers(0, 2, size=(rows, features)).astype(np.float64)
    targets = rng.normal(size=rows)
    depth = int(rng.integers(1, 4))
    min_sup = int(rng.integers(1, 3))
    leaf = squared_deviation(targets)
    model = RawDL85(max_depth=depth, min_sup=min_sup, error_function_input="indices",
                    error_function=lambda indices: leaf(np.array(indices, dtype=np.int64)))
    model.fit(x)  # clustering: no labels
    optimum = optimal_cost(bit_columns(x), rows, lambda mask: leaf(np.array(mask_rows(mask), dtype=np.int64))[0],
                           depth, min_sup)
    assert model.error == pytest.approx(optimum, rel=1e-9, abs=1e-12)
    # the leaves' values are their rows' means, their errors the rows' spread
    arrays = model.tree_arrays()
    assert np.all(np.isnan(arrays["value"]) == (arrays["children_left"] >= 0))
    leaves = apply_arrays(arrays, x)
    # min_sup is at least 1, so every leaf holds rows
    assert set(np.unique(leaves).tolist()) == set(np.flatnonzero(arrays["children_left"] == -1).tolist())
    for node in np.unique(leaves):
        rows = np.flatnonzero(leaves == node)
        error, mean = leaf(rows)
        assert arrays["value"][node] == pytest.approx(mean, rel=1e-9, abs=1e-12), f"leaf {node}"
        assert arrays["error"][node] == pytest.approx(error, rel=1e-9, abs=1e-12), f"leaf {node}"
