"""`RawDL85` fitting: hand-checked trees and statistics, the results before
and after a fit, the time limit, anytime passes and their callback, the
brute-force optimum, continued searches and the status of the last fit."""
import os
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

from fixtures import KEYS, STATISTICS, XOR_X, XOR_Y, discrepancy
from oracle import anytime, check_tree, misclassification, optimal_error
from vellic._native.quorra import RawDL85

NAN = float("nan")
LARGEST = 1.7976931348623157e308


def fitted(x, y=None, **settings):
    model = RawDL85(**settings)
    assert model.fit(x, y) is None
    return model


def random_data(rng, rows, features, classes):
    x = rng.integers(0, 2, size=(rows, features)).astype(np.float64)
    y = rng.integers(0, classes, size=rows)
    y[:classes] = np.arange(classes)  # every class present
    return x, y


def majority_leaf(y):
    """A leaf's (error, value) over some of the rows of `y`: the native
    misclassification count and its prediction."""
    n_classes = int(y.max()) + 1
    return lambda rows: misclassification(np.bincount(y[rows], minlength=n_classes).tolist())


# ---------------------------------------------------------------- hand-checked trees

def test_xor_needs_both_features():
    model = fitted(XOR_X, XOR_Y)
    arrays = model.tree_arrays()
    assert list(arrays) == KEYS
    np.testing.assert_array_equal(arrays["children_left"], [1, 2, -1, -1, 5, -1, -1])
    np.testing.assert_array_equal(arrays["children_right"], [4, 3, -1, -1, 6, -1, -1])
    np.testing.assert_array_equal(arrays["feature"], [0, 1, -1, -1, 1, -1, -1])
    np.testing.assert_array_equal(arrays["threshold"], [0.5, 0.5, NAN, NAN, 0.5, NAN, NAN])
    np.testing.assert_array_equal(arrays["value"], [NAN, NAN, 0, 1, NAN, 1, 0])
    np.testing.assert_array_equal(arrays["error"], [0] * 7)
    for key, array in arrays.items():
        assert array.dtype == (np.int64 if key in KEYS[:3] else np.float64)
    assert model.error == 0.0
    assert model.status == "optimal"
    statistics = model.statistics
    assert list(statistics) == STATISTICS
    assert statistics["error"] == 0.0
    assert statistics["restarts"] == 1
    assert (statistics["n_samples"], statistics["n_features"]) == (4, 2)
    assert isinstance(statistics["duration"], float) and statistics["duration"] >= 0.0


def test_xor_at_depth_one_has_error_two():
    # No single split helps on XOR: every depth-1 tree misclassifies two rows.
    model = fitted(XOR_X, XOR_Y, max_depth=1)
    assert model.error == 2.0
    check_tree(model, XOR_X, majority_leaf(XOR_Y), max_depth=1, min_sup=1)


def test_one_split_separates_a_feature_copy():
    x = np.array([[0, 1], [0, 0], [1, 1], [1, 0], [1, 1]], dtype=np.float64)
    y = np.array([0, 0, 1, 1, 1])
    model = fitted(x, y, max_depth=1)
    arrays = model.tree_arrays()
    np.testing.assert_array_equal(arrays["children_left"], [1, -1, -1])
    np.testing.assert_array_equal(arrays["children_right"], [2, -1, -1])
    np.testing.assert_array_equal(arrays["feature"], [0, -1, -1])
    np.testing.assert_array_equal(arrays["value"], [NAN, 0.0, 1.0])
    np.testing.assert_array_equal(arrays["error"], [0.0, 0.0, 0.0])
    assert model.error == 0.0


def test_max_depth_zero_gives_the_majority_leaf():
    y = np.array([2, 0, 2, 1])
    model = fitted(XOR_X, y, max_depth=0)
    arrays = model.tree_arrays()
    np.testing.assert_array_equal(arrays["value"], [2.0])
    np.testing.assert_array_equal(arrays["error"], [2.0])


def test_min_sup_forbids_small_leaves():
    # min_sup 3 on four rows: no split keeps three rows on both sides.
    model = fitted(XOR_X, XOR_Y, min_sup=3)
    assert len(model.tree_arrays()["value"]) == 1
    assert model.error == 2.0


def test_y_omitted_is_a_search_without_labels():
    model = fitted(XOR_X)
    arrays = model.tree_arrays()
    assert len(arrays["value"]) == 1
    assert model.error == 0.0  # no class counts: every leaf scores 0


# ---------------------------------------------------------------- results before a fit

@pytest.mark.parametrize("member", ["tree_arrays", "statistics", "error", "status"])
def test_results_need_a_fit(member):
    model = RawDL85()
    with pytest.raises(RuntimeError, match="^this search has not been fitted yet$"):
        result = getattr(model, member)
        if member == "tree_arrays":
            result()


def test_results_are_new_objects_every_time():
    model = fitted(XOR_X, XOR_Y)
    assert model.statistics is not model.statistics
    assert model.statistics == model.statistics
    first, second = model.tree_arrays(), model.tree_arrays()
    assert first["value"] is not second["value"]
    first["value"][:] = 7.0
    assert not np.any(model.tree_arrays()["value"] == 7.0)


# ---------------------------------------------------------------- time limit

def test_fit_with_no_time_runs_no_pass():
    model = fitted(XOR_X, XOR_Y, time_limit=0.0)
    arrays = model.tree_arrays()
    assert all(len(array) == 0 for array in arrays.values())
    assert model.error == LARGEST
    assert model.status == "time_limit"
    assert all(value == 0 for value in model.statistics.values())


def test_fit_anytime_with_no_time_runs_one_pass():
    calls = []
    model = RawDL85(time_limit=0.0)
    assert model.fit_anytime(XOR_X, XOR_Y, lambda *args: calls.append(args)) is None
    assert len(calls) == 1
    error, seconds, status = calls[0]
    # the hard limit stops the root: it stays a leaf with its leaf error
    assert (error, status) == (2.0, "time_limit")
    assert isinstance(seconds, float) and seconds >= 0.0
    assert model.statistics["restarts"] == 1
    assert model.status == "time_limit"


# ---------------------------------------------------------------- anytime passes

def test_anytime_reports_one_optimal_pass_without_rules():
    calls = []
    model = RawDL85()
    model.fit_anytime(XOR_X, XOR_Y, lambda *args: calls.append(args))
    assert [(error, status) for error, _, status in calls] == [(0.0, "optimal")]


def test_anytime_with_a_discrepancy_rule_improves_strictly():
    rng = np.random.default_rng(7)
    x, y = random_data(rng, 60, 8, 3)
    model = RawDL85(max_depth=3, heuristic="gini", discrepancy=discrepancy())
    reports = anytime(model, x, y)  # errors falling, times growing, cut passes marked
    assert len(reports) >= 2
    # passes that did not improve the error were not reported
    assert len(reports) < model.statistics["restarts"]
    assert model.error == optimal_error(x, y, 3)


def test_fit_with_a_discrepancy_rule_ends_at_the_optimum():
    rng = np.random.default_rng(11)
    x, y = random_data(rng, 40, 6, 2)
    model = fitted(x, y, max_depth=3, discrepancy=discrepancy())
    assert model.statistics["restarts"] > 1
    assert model.error == optimal_error(x, y, 3)
    assert model.status == "optimal"


def test_a_raising_callback_ends_the_call_and_leaves_the_mark():
    class Stop(Exception):
        pass

    def callback(*args):
        raise Stop()

    model = RawDL85()
    with pytest.raises(Stop):
        model.fit_anytime(XOR_X, XOR_Y, callback)
    with pytest.raises(RuntimeError, match="not been fitted"):
        model.error


def test_a_non_callable_callback_is_a_type_error():
    model = RawDL85()
    with pytest.raises(TypeError, match="^'int' object is not callable$"):
        model.fit_anytime(XOR_X, XOR_Y, 3)


def test_reading_the_object_inside_the_callback_fails_at_once():
    model = fitted(XOR_X, XOR_Y)
    seen = []

    def callback(*args):
        for read in (lambda: model.status, lambda: model.error, lambda: model.statistics,
                     model.tree_arrays, lambda: model.fit(XOR_X, XOR_Y)):
            try:
                read()
            except RuntimeError as error:
                seen.append(str(error))

    model.fit_anytime(XOR_X, XOR_Y, callback)
    assert seen == ["Already mutably borrowed"] * 4 + ["Already borrowed"]


# ---------------------------------------------------------------- brute force

OPTION_GRID = [
    {},
    {"fast_d2": False},
    {"similarity_lb": False, "dynamic_branching": False},
    {"always_sort": False, "heuristic": "information_gain"},
    {"heuristic": "weighted_entropy", "fast_d2": False, "dynamic_branching": False},
    {"heuristic": "gini", "discrepancy": discrepancy(step_strategy="luby")},
]


@pytest.mark.parametrize("options", OPTION_GRID, ids=[str(sorted(o)) for o in OPTION_GRID])
@pytest.mark.parametrize("seed", range(6))
def test_optimum_equals_brute_force(seed, options):
    rng = np.random.default_rng(seed)
    rows, features, classes = int(rng.integers(4, 24)), int(rng.integers(1, 5)), int(rng.integers(2, 4))
    x, y = random_data(rng, rows, features, classes)
    depth = int(rng.integers(1, 4))
    min_sup = int(rng.integers(1, 3))
    model = fitted(x, y, max_depth=depth, min_sup=min_sup, **options)
    assert model.error == optimal_error(x, y, depth, min_sup)
    check_tree(model, x, majority_leaf(y), depth, min_sup)
    assert model.statistics["error"] in (model.error, float("inf"))


# ---------------------------------------------------------------- continued searches

def test_a_second_fit_continues_the_search():
    model = fitted(XOR_X, XOR_Y)
    first = model.statistics
    model.fit(XOR_X, XOR_Y)
    second = model.statistics
    assert second["restarts"] == first["restarts"] + 1
    assert second["search_space_size"] >= first["search_space_size"]
    assert model.error == 0.0
    # a second anytime call reports its first pass again
    calls = []
    model.fit_anytime(XOR_X, XOR_Y, lambda *args: calls.append(args))
    assert [error for error, _, _ in calls] == [0.0]


def test_the_same_data_in_another_layout_continue_the_search():
    rng = np.random.default_rng(2)
    x, y = random_data(rng, 30, 5, 2)
    model = fitted(x, y, max_depth=3)
    wide = np.zeros((30, 10))
    wide[:, ::2] = x
    reversed_x, reversed_y = np.ascontiguousarray(x[::-1]), np.ascontiguousarray(y[::-1])
    for same_x, same_y in [(np.asfortranarray(x), y.copy()), (wide[:, ::2], y),
                           (reversed_x[::-1], reversed_y[::-1])]:
        assert np.array_equal(same_x, x) and np.array_equal(same_y, y)
        model.fit(same_x, same_y)
    assert model.statistics["restarts"] == 4
    assert model.error == optimal_error(x, y, 3)


PREFIX = "this search continues on the data of its first fit"

# (x, y, message) of a later fit after a first fit on XOR_X, XOR_Y
OTHER_DATA = [
    (XOR_X[:3], XOR_Y[:3], f"{PREFIX}, which had 4 rows and 2 features; X has 3 rows and 2 features"),
    (XOR_X[:, :1], XOR_Y, f"{PREFIX}, which had 4 rows and 2 features; X has 4 rows and 1 features"),
    (np.hstack([XOR_X, XOR_X]), XOR_Y,
     f"{PREFIX}, which had 4 rows and 2 features; X has 4 rows and 4 features"),
    (XOR_X, np.array([0, 1, 2, 0]), f"{PREFIX}, which had 2 classes; y has 3 classes"),
    (XOR_X, None, f"{PREFIX}, which had 2 classes; y is None"),
    (1.0 - XOR_X, XOR_Y, f"{PREFIX}; X holds other values"),
    (XOR_X, np.array([1, 0, 0, 1]), f"{PREFIX}; y holds other labels"),
]


@pytest.mark.parametrize("method", ["fit", "fit_anytime"])
@pytest.mark.parametrize("x, y, message", OTHER_DATA)
def test_other_data_are_refused_before_any_pass(method, x, y, message):
    model = fitted(XOR_X, XOR_Y)
    before = model.statistics
    calls = []
    with pytest.raises(ValueError) as raised:
        if method == "fit":
            model.fit(x, y)
        else:
            model.fit_anytime(x, y, lambda *args: calls.append(args))
    assert str(raised.value) == message
    assert calls == []
    assert model.statistics == before
    assert model.error == 0.0
    model.fit(XOR_X, XOR_Y)  # the object still continues on its data
    assert model.statistics["restarts"] == 2


def test_labels_after_a_clustering_fit_are_refused():
    model = fitted(XOR_X)
    with pytest.raises(ValueError, match=f"^{PREFIX}, which had no labels; y has 2 classes$"):
        model.fit(XOR_X, XOR_Y)


def test_bad_values_are_reported_before_other_data():
    model = fitted(XOR_X, XOR_Y)
    with pytest.raises(ValueError, match="^features must be 0 or 1"):
        model.fit(XOR_X[:3] * 2, XOR_Y[:3])


def test_data_are_kept_from_the_first_pass_that_runs():
    # no pass ran: any data may come next
    model = fitted(XOR_X, XOR_Y, time_limit=0.0)
    x = np.array([[1, 0, 1], [0, 1, 1], [0, 0, 0]], dtype=np.float64)
    y = np.array([1, 0, 1])
    model.fit_anytime(x, y, lambda *args: None)  # runs one pass, on x
    with pytest.raises(ValueError, match="which had 3 rows and 3 features"):
        model.fit_anytime(XOR_X, XOR_Y, lambda *args: None)


def test_after_an_error_function_failure_the_next_fit_starts_a_new_search():
    failures = [OSError("fails")]

    def fails_once(counts):
        if failures:
            raise failures.pop()
        return float(sum(counts) - max(counts)), float(counts.index(max(counts)))

    model = RawDL85(error_function=fails_once)
    with pytest.raises(OSError):
        model.fit(XOR_X, XOR_Y)
    # the spoiled search is replaced, so other data are a new first fit ...
    model.fit(XOR_X[:3], XOR_Y[:3])
    assert model.error == 0.0
    # ... which the new search keeps
    with pytest.raises(ValueError, match=PREFIX):
        model.fit(XOR_X, XOR_Y)


# ---------------------------------------------------------------- status of the last fit

def test_status_keeps_how_the_last_fit_ended():
    model = fitted(XOR_X, XOR_Y, time_limit=0.3)
    assert model.status == "optimal"
    time.sleep(0.4)
    # the time is up now, but the fit ended with its optimum in time
    assert model.status == "optimal"
    # once the time is up, fit runs no pass and fit_anytime exactly one
    model.fit(XOR_X, XOR_Y)
    assert model.statistics["restarts"] == 1
    assert model.status == "time_limit"
    calls = []
    model.fit_anytime(XOR_X, XOR_Y, lambda *args: calls.append(args))
    assert model.statistics["restarts"] == 2
    assert [status for _, _, status in calls] == ["time_limit"]
    assert model.status == "time_limit"


def test_a_failed_call_leaves_the_status_as_it_was():
    model = fitted(XOR_X, XOR_Y, time_limit=0.3)
    time.sleep(0.4)

    def callback(*args):
        raise EOFError()

    with pytest.raises(EOFError):
        model.fit_anytime(XOR_X, XOR_Y, callback)
    assert model.status == "optimal"


# ---------------------------------------------------------------- threads

def test_a_second_thread_finds_the_object_busy():
    started, release = threading.Event(), threading.Event()

    def slow(counts):
        started.set()
        release.wait(10)
        return float(sum(counts) - max(counts)), 0.0

    model = RawDL85(max_depth=1, error_function=slow)
    worker = threading.Thread(target=model.fit, args=(XOR_X, XOR_Y))
    worker.start()
    try:
        assert started.wait(10)
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            model.fit(XOR_X, XOR_Y)
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            model.status
    finally:
        release.set()
        worker.join()
    assert model.error == 2.0


# ---------------------------------------------------------------- a pass that fails

FAILING_PASS = textwrap.dedent(
    """
    import resource
    import numpy as np
    from vellic._native.quorra import RawDL85

    rng = np.random.default_rng(0)
    # Large enough that its cache outgrows the 10 MiB left below.
    x = rng.integers(0, 2, size=(2000, 40)).astype(np.float64)
    y = rng.integers(0, 2, size=2000)
    model = RawDL85(max_depth=6, time_limit=60.0)
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) for line in status if line.startswith("VmSize")) * 1024
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (size + 10 * 2**20, hard))
    try:
        model.fit(x, y)
    except MemoryError:
        print("MemoryError")
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    try:
        model.error
    except RuntimeError as error:
        print(error)
    # a fresh search on other data, then the same search continued
    small_x, small_y = x[:60, :8], y[:60]
    fresh = RawDL85(max_depth=6)
    fresh.fit(small_x, small_y)
    for call in (lambda: model.fit(small_x, small_y), lambda: model.fit_anytime(small_x, small_y, print)):
        try:
            call()
            print(model.error == fresh.error, model.status)
        except BaseException as error:
            print(type(error).__name__, isinstance(error, Exception), error)
    """
)


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""), reason="the sanitizer needs its address space")
@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="reads /proc and limits the address space")
def test_a_search_that_ran_out_of_memory_starts_afresh():
    # Running out of memory inside a pass is no broken invariant: the object
    # stays unfitted and the next fit starts a new search, on any data.
    result = subprocess.run([sys.executable, "-c", FAILING_PASS], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[:3] == ["MemoryError", "this search has not been fitted yet", "True optimal"]
    # fit_anytime reports its one pass, then leaves the same result
    assert lines[4] == "True optimal"


def test_two_objects_fit_in_two_threads_at_once():
    # Each error function waits at its first call until the other object's
    # fit is inside its search too: both fits must run at the same time.
    barrier = threading.Barrier(2, timeout=10)
    results = {}

    def make_function():
        state = {"first": True}

        def function(counts):
            if state["first"]:
                state["first"] = False
                barrier.wait()
            return float(sum(counts) - max(counts)), float(np.argmax(counts))
        return function

    def run(name):
        model = RawDL85(error_function=make_function())
        try:
            model.fit(XOR_X, XOR_Y)
            results[name] = model.error
        except BaseException as error:  # reported below
            results[name] = error

    threads = [threading.Thread(target=run, args=(name,)) for name in "ab"]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == {"a": 0.0, "b": 0.0}
