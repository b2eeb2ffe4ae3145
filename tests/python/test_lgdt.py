"""`RawLGDT` end to end: construction checks, fits on small hand-checked data
at depths 2 and 3, results and statistics, the brute-force optimum at depth
2, leaf errors recomputed through `apply`, and use from several threads."""
import threading

import numpy as np
import pytest

from fixtures import KEYS, STATISTICS, XOR_X, XOR_Y, assert_same_tree, explained
from oracle import apply_arrays, check_tree, misclassification, optimal_error, reached_leaf_errors
from vellic._native.quorra import RawLGDT

NAN = float("nan")

AND_Y = np.array([0, 0, 0, 1], dtype=np.int64)

COUNTERS = ["cache_size", "cache_hits", "restarts", "sibling_pruning", "search_space_size"]


def fitted(x, y, *args, **settings):
    model = RawLGDT(*args, **settings)
    assert model.fit(x, y) is None
    return model


def leaves_of(arrays):
    return np.flatnonzero(arrays["children_left"] == -1)


def assert_structure(arrays, left, right, feature):
    assert list(arrays) == KEYS
    np.testing.assert_array_equal(arrays["children_left"], left)
    np.testing.assert_array_equal(arrays["children_right"], right)
    np.testing.assert_array_equal(arrays["feature"], feature)
    split = np.asarray(feature) >= 0
    np.testing.assert_array_equal(arrays["threshold"], np.where(split, 0.5, NAN))


# ---------------------------------------------------------------- construction

def test_constructor_accepts_defaults_positions_and_keywords():
    RawLGDT()
    RawLGDT("information_gain", 5, 4)
    RawLGDT(max_depth=7, criterion="error", min_sup=2**64 - 1)


# (arguments, keywords, exception type, message): the whole message, or its
# start when it names an argument (the conversion's own words follow)
CONSTRUCTOR_ERRORS = [
    ((), {"min_sup": 0}, ValueError, "min_sup must be greater than 0"),
    ((), {"max_depth": 0}, ValueError, "max_depth must be greater than 0"),
    ((), {"min_sup": 0, "max_depth": 0}, ValueError, "min_sup must be greater than 0"),
    # the numbers are checked before the criterion is parsed
    ((), {"criterion": "gini", "min_sup": 0}, ValueError, "min_sup must be greater than 0"),
    ((), {"criterion": "Error"}, ValueError,
     'unknown criterion "Error"; expected one of error, information_gain'),
    ((), {"criterion": " error"}, ValueError,
     'unknown criterion " error"; expected one of error, information_gain'),
    ((), {"criterion": 'a"b\\c\n'}, ValueError,
     'unknown criterion "a\\"b\\\\c\\n"; expected one of error, information_gain'),
    # not valid UTF-8: an unknown criterion, checked after the numbers
    ((), {"criterion": "\udcff"}, ValueError,
     'unknown criterion "\\udcff"; expected one of error, information_gain'),
    ((), {"criterion": "\udcff", "min_sup": 0}, ValueError, "min_sup must be greater than 0"),
    ((), {"criterion": "\udcff", "max_depth": "x"}, TypeError, "argument 'max_depth'"),
    ((), {"min_sup": -1}, OverflowError, "can't convert negative int to unsigned"),
    ((), {"max_depth": 2**64}, OverflowError, "int too big to convert"),
    ((), {"min_sup": 1.5}, TypeError, "argument 'min_sup'"),
    ((), {"max_depth": "3"}, TypeError, "argument 'max_depth'"),
    ((), {"criterion": None}, TypeError, "argument 'criterion'"),
    ((), {"criterion": b"error"}, TypeError, "argument 'criterion'"),
    # conversions run in parameter order, all before any check
    ((), {"criterion": 3, "min_sup": -1}, TypeError, "argument 'criterion'"),
    ((), {"min_sup": -1, "max_depth": "x"}, OverflowError, "can't convert negative int to unsigned"),
    (("error", 0), {}, ValueError, "min_sup must be greater than 0"),
    (("error", 1, 2, 3), {}, TypeError, "RawLGDT() takes at most 3 positional arguments (4 given)"),
    ((), {"depth": 2}, TypeError, "RawLGDT() got an unexpected keyword argument 'depth'"),
    (("error",), {"criterion": "error"}, TypeError, "RawLGDT() got multiple values for argument 'criterion'"),
]


@pytest.mark.parametrize("args, kwargs, kind, message", CONSTRUCTOR_ERRORS)
def test_constructor_errors(args, kwargs, kind, message):
    with pytest.raises(kind) as raised:
        RawLGDT(*args, **kwargs)
    assert type(raised.value) is kind
    if message.startswith("argument '"):
        assert str(raised.value).startswith(message + ": ")
    else:
        assert str(raised.value) == message


@pytest.mark.parametrize("call, message", [
    (lambda m: m.fit(XOR_X), "fit() missing required argument 'y' (pos 2)"),
    (lambda m: m.fit(XOR_X, None),
     "argument 'y': expected a 1-dimensional int64 NumPy array, got 'NoneType' object"),
    (lambda m: m.fit(x=XOR_X), "fit() missing required argument 'y' (pos 2)"),
    (lambda m: m.fit(XOR_X, XOR_Y, XOR_Y), "fit() takes at most 2 positional arguments (3 given)"),
    (lambda m: m.fit(XOR_X, y=XOR_Y, z=1), "fit() got an unexpected keyword argument 'z'"),
])
def test_fit_argument_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call(RawLGDT())
    assert str(raised.value) == message


def test_fit_takes_keywords():
    model = RawLGDT()
    model.fit(y=XOR_Y, x=XOR_X)
    assert model.error == 0.0


@pytest.mark.parametrize("read", [lambda m: m.tree_arrays(), lambda m: m.error, lambda m: m.statistics])
def test_results_before_a_fit(read):
    with pytest.raises(RuntimeError, match="^this search has not been fitted yet$"):
        read(RawLGDT())


def test_x_without_rows():
    with pytest.raises(ValueError, match="^X has no rows$"):
        RawLGDT().fit(np.zeros((0, 3)), np.zeros(0, dtype=np.int64))


def test_a_failed_fit_keeps_the_previous_result():
    model = fitted(XOR_X, XOR_Y, max_depth=2)
    before = model.tree_arrays()
    statistics = model.statistics
    failures = [
        (np.zeros((0, 2)), np.zeros(0, dtype=np.int64), ValueError),
        (np.full((3, 2), 2.0), np.zeros(3, dtype=np.int64), ValueError),
        (np.zeros((3, 2)), np.array([0, 2, 2]), ValueError),
        (np.zeros((3, 2)), np.zeros(3, dtype=np.int32), TypeError),
    ]
    for x, y, kind in failures:
        with pytest.raises(kind):
            model.fit(x, y)
        assert_same_tree(model.tree_arrays(), before)
        assert model.error == 0.0
        assert model.statistics == statistics


# -------------------------------------------------------- hand-checked trees

@pytest.mark.parametrize("criterion", ["error", "information_gain"])
@pytest.mark.parametrize("depth", [2, 3])
def test_xor(criterion, depth):
    model = fitted(XOR_X, XOR_Y, criterion=criterion, max_depth=depth)
    arrays = model.tree_arrays()
    # root on feature 0, both sides on feature 1, in pre-order
    assert_structure(arrays, [1, 2, -1, -1, 5, -1, -1], [4, 3, -1, -1, 6, -1, -1], [0, 1, -1, -1, 1, -1, -1])
    np.testing.assert_array_equal(arrays["value"][leaves_of(arrays)], [0, 1, 1, 0])
    np.testing.assert_array_equal(arrays["error"], np.zeros(7))
    assert model.error == 0.0


def test_xor_at_depth_one_has_no_good_split():
    arrays = fitted(XOR_X, XOR_Y, max_depth=1).tree_arrays()
    assert_structure(arrays, [1, -1, -1], [2, -1, -1], [0, -1, -1])
    # each side holds one row of each class: the last of the tied classes
    np.testing.assert_array_equal(arrays["value"][1:], [1, 1])
    np.testing.assert_array_equal(arrays["error"], [2, 1, 1])


@pytest.mark.parametrize("criterion", ["error", "information_gain"])
def test_equal_sibling_leaves_merge_at_depth_three_but_not_at_depth_two(criterion):
    # y = x0 AND x1: on the x0 = 0 side both leaves predict 0
    two = fitted(XOR_X, AND_Y, criterion=criterion, max_depth=2).tree_arrays()
    assert_structure(two, [1, 2, -1, -1, 5, -1, -1], [4, 3, -1, -1, 6, -1, -1], [0, 1, -1, -1, 1, -1, -1])
    np.testing.assert_array_equal(two["value"][leaves_of(two)], [0, 0, 0, 1])

    three = fitted(XOR_X, AND_Y, criterion=criterion, max_depth=3).tree_arrays()
    assert_structure(three, [1, -1, 3, -1, -1], [2, -1, 4, -1, -1], [0, -1, 1, -1, -1])
    np.testing.assert_array_equal(three["value"][leaves_of(three)], [0, 0, 1])
    np.testing.assert_array_equal(three["error"], np.zeros(5))


def test_merges_cascade_up_to_the_root():
    # both sides of every split predict 1: everything merges into one leaf
    x = np.array([[1, 0, 1], [0, 1, 0], [0, 1, 0], [1, 0, 1]], dtype=np.float64)
    y = np.array([1, 0, 1, 1])
    assert len(fitted(x, y, max_depth=2).tree_arrays()["feature"]) == 3
    arrays = fitted(x, y, max_depth=3).tree_arrays()
    assert_structure(arrays, [-1], [-1], [-1])
    assert list(arrays["value"]) == [1.0] and list(arrays["error"]) == [1.0]


@pytest.mark.parametrize("depth, nodes", [(2, 3), (3, 1), (5, 1)])
def test_pure_data_under_information_gain_collapses_to_one_leaf(depth, nodes):
    # the information-gain solver still splits a pure node; only merging
    # (from depth 3) leaves one leaf
    y = np.zeros(4, dtype=np.int64)
    model = fitted(XOR_X, y, criterion="information_gain", max_depth=depth)
    arrays = model.tree_arrays()
    assert len(arrays["feature"]) == nodes
    assert list(arrays["value"][leaves_of(arrays)]) == [0.0] * (nodes // 2 + 1)
    assert model.error == 0.0


@pytest.mark.parametrize("criterion", ["error", "information_gain"])
@pytest.mark.parametrize("depth", [1, 2, 4])
@pytest.mark.parametrize("x, min_sup", [
    (np.zeros((4, 3)), 1),      # constant features: nothing splits
    (XOR_X, 3),                 # every split leaves fewer than 3 rows on a side
])
def test_no_valid_split_gives_one_leaf_of_the_last_tied_class(criterion, depth, x, min_sup):
    y = np.array([1, 0, 1, 0])  # classes 0 and 1 tie: the leaf predicts 1
    model = fitted(x, y, criterion=criterion, max_depth=depth, min_sup=min_sup)
    arrays = model.tree_arrays()
    assert_structure(arrays, [-1], [-1], [-1])
    assert list(arrays["value"]) == [1.0]
    assert list(arrays["error"]) == [2.0]
    assert model.error == 2.0


def test_min_sup_makes_small_sides_leaves():
    # six rows; a split on x0 keeps 4 and 2 rows. With min_sup 3 the small
    # side is a leaf even though levels remain.
    x = np.array([[0, 0], [0, 1], [0, 0], [0, 1], [1, 0], [1, 1]], dtype=np.float64)
    y = np.array([0, 1, 0, 1, 0, 1])
    model = fitted(x, y, max_depth=4, min_sup=2)
    assert model.error == 0.0
    arrays = model.tree_arrays()
    for leaf in leaves_of(arrays):
        assert arrays["error"][leaf] == 0.0
    model = fitted(x, y, max_depth=4, min_sup=3)
    assert model.error == 0.0  # x1 alone separates, 3 rows per side
    arrays = model.tree_arrays()
    assert_structure(arrays, [1, -1, -1], [2, -1, -1], [1, -1, -1])


# ---------------------------------------------------------------- results

def test_statistics():
    x = np.array([[0, 1, 0], [1, 1, 0], [1, 0, 1], [0, 0, 1], [1, 1, 1]], dtype=np.float64)
    y = np.array([0, 1, 1, 0, 2])
    model = fitted(x, y, max_depth=3)
    statistics = model.statistics
    assert list(statistics) == STATISTICS
    assert all(statistics[key] == 0 and type(statistics[key]) is int for key in COUNTERS)
    assert statistics["n_samples"] == 5 and statistics["n_features"] == 3
    assert type(statistics["error"]) is float and statistics["error"] == model.error
    assert type(statistics["duration"]) is float and 0.0 <= statistics["duration"] < 60.0
    assert type(model.error) is float
    assert model.error == model.tree_arrays()["error"][0]


def test_every_read_builds_new_objects():
    model = fitted(XOR_X, XOR_Y)
    first, second = model.statistics, model.statistics
    assert first is not second and first == second
    first["error"] = 99.0
    assert model.statistics["error"] == 0.0
    a, b = model.tree_arrays(), model.tree_arrays()
    for key in KEYS:
        assert a[key] is not b[key]
        assert not np.shares_memory(a[key], b[key])
    a["value"][:] = 5.0
    assert not np.any(model.tree_arrays()["value"] == 5.0)


def test_results_are_read_only():
    model = fitted(XOR_X, XOR_Y)
    for name in ("error", "statistics"):
        with pytest.raises(AttributeError):
            setattr(model, name, 0)


def test_array_types():
    arrays = fitted(XOR_X, XOR_Y).tree_arrays()
    for key in KEYS:
        assert arrays[key].ndim == 1 and arrays[key].flags.c_contiguous
        assert arrays[key].dtype == (np.int64 if key in KEYS[:3] else np.float64)


def test_a_new_fit_replaces_the_result():
    model = fitted(XOR_X, XOR_Y)
    x = np.array([[0, 1, 1], [1, 0, 1], [1, 1, 0]], dtype=np.float64)
    model.fit(x, np.array([0, 0, 1]))
    assert model.statistics["n_samples"] == 3 and model.statistics["n_features"] == 3
    assert model.error == 0.0
    model.fit(XOR_X, XOR_Y)
    assert model.statistics["n_features"] == 2


# ------------------------------------------------------------------ oracles

def random_data(rng):
    n = int(rng.integers(2, 30))
    m = int(rng.integers(1, 7))
    k = int(rng.integers(2, 5))
    x = rng.integers(0, 2, size=(n, m)).astype(np.float64)
    y = rng.integers(0, k, size=n)
    y = np.unique(y, return_inverse=True)[1].astype(np.int64)  # every class present
    return x, y


def majority_leaf(y):
    n_classes = int(y.max()) + 1
    return lambda rows: misclassification(np.bincount(y[rows], minlength=n_classes).tolist())


@pytest.mark.parametrize("depth", [1, 2])
def test_error_criterion_reaches_the_brute_force_optimum(depth):
    rng = np.random.default_rng(11 + depth)
    for _ in range(300):
        x, y = random_data(rng)
        min_sup = int(rng.integers(1, 4))
        model = fitted(x, y, criterion="error", max_depth=depth, min_sup=min_sup)
        assert model.error == optimal_error(x, y, depth, min_sup), (x.tolist(), y.tolist(), min_sup)


@pytest.mark.parametrize("criterion", ["error", "information_gain"])
def test_apply_reproduces_the_reported_leaf_errors(criterion):
    rng = np.random.default_rng(5 if criterion == "error" else 6)
    for _ in range(200):
        x, y = random_data(rng)
        depth = int(rng.integers(1, 6))
        min_sup = int(rng.integers(1, 3))
        model = fitted(x, y, criterion=criterion, max_depth=depth, min_sup=min_sup)
        arrays = model.tree_arrays()
        leaves = apply_arrays(arrays, x)
        context = (criterion, depth, min_sup, x.tolist(), y.tolist())
        assert set(leaves) <= set(leaves_of(arrays)), context
        recomputed = reached_leaf_errors(arrays, leaves, y)
        for leaf in leaves_of(arrays):
            assert not np.isnan(arrays["value"][leaf]), context
            assert arrays["error"][leaf] == recomputed.get(int(leaf), 0), context
        assert model.error == sum(recomputed.values()), context
        # a split's error is the sum of its children's
        for node in np.flatnonzero(arrays["children_left"] != -1):
            children = arrays["error"][arrays["children_left"][node]] + arrays["error"][arrays["children_right"][node]]
            assert arrays["error"][node] == children, context
        # One pre-order tree of 0/1 splits within the depth limit, each leaf
        # predicting the last of its rows' largest classes. (The
        # information-gain solver does not hold its second level to min_sup.)
        with explained(str(context)):
            check_tree(model, x, majority_leaf(y), depth, min_sup if criterion == "error" else 0)


# ------------------------------------------------------------------ threads

def large_data(seed, rows=60000, columns=120):
    rng = np.random.default_rng(seed)
    x = (rng.random((rows, columns)) < 0.5).astype(np.float64)
    noise = rng.random(rows) < 0.2
    y = ((x[:, 0].astype(bool) ^ x[:, 1].astype(bool)) ^ noise).astype(np.int64)
    return x, y


def test_two_objects_fit_at_once_in_two_threads():
    data = [large_data(1), large_data(2)]
    expected = [fitted(x, y, max_depth=4).tree_arrays() for x, y in data]
    models = [RawLGDT(max_depth=4), RawLGDT(max_depth=4)]
    start = threading.Barrier(2)
    errors = []

    def run(i):
        try:
            start.wait()
            models[i].fit(*data[i])
        except BaseException as error:  # reported below
            errors.append(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    for model, reference in zip(models, expected):
        assert_same_tree(model.tree_arrays(), reference)


def test_an_object_is_busy_while_it_fits_and_the_lock_is_released():
    # While the other thread's fit runs, this thread keeps running Python
    # (so the lock is free) and every use of the object fails at once.
    x, y = large_data(3, rows=100000, columns=150)
    model = RawLGDT(max_depth=5)
    messages = set()
    fitter = threading.Thread(target=model.fit, args=(x, y))
    fitter.start()
    while fitter.is_alive():
        for use in (lambda: model.error, lambda: model.statistics, lambda: model.tree_arrays()):
            try:
                use()
            except RuntimeError as error:
                messages.add(str(error))
        if "Already mutably borrowed" in messages and not any(m.startswith("fit") for m in messages):
            try:
                model.fit(XOR_X, XOR_Y)
            except RuntimeError as error:
                messages.add("fit: " + str(error))
    fitter.join()
    assert "Already mutably borrowed" in messages
    assert "fit: Already borrowed" in messages
    assert messages <= {"Already mutably borrowed", "fit: Already borrowed", "this search has not been fitted yet"}
    assert model.statistics["n_samples"] == 100000
