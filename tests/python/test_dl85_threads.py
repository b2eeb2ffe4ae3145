"""`RawDL85` and the interpreter lock: a running fit holds its object
exclusively, so every other use, from the anytime callback or from another
thread, fails at once instead of waiting; the search itself runs with the
lock released, so other Python threads advance meanwhile, and two objects
fit in two threads at once, Python error functions included."""
import threading
import time

import numpy as np
import pytest

from vellic._native import quorra

from fixtures import XOR_X, XOR_Y, assert_same_tree, discrepancy
from oracle import misclassification
from threads import longest_stall, run_in_thread

RawDL85 = quorra.RawDL85

SHARED = "Already mutably borrowed"
EXCLUSIVE = "Already borrowed"
# Long enough for a wedged fit to be a failure, not a hang.
JOIN = 60.0


def small_data(seed=0, rows=40, columns=6):
    rng = np.random.default_rng(seed)
    x = (rng.random((rows, columns)) < 0.5).astype(np.float64)
    y = (x[:, 0].astype(np.int64) ^ x[:, 1].astype(np.int64) ^ (rng.random(rows) < 0.1)).astype(np.int64)
    return x, y


def large_data(seed, rows=20000, columns=80):
    """Enough work for a depth-3 search to take a noticeable time natively."""
    rng = np.random.default_rng(seed)
    x = (rng.random((rows, columns)) < 0.5).astype(np.float64)
    noise = rng.random(rows) < 0.25
    y = ((x[:, 0].astype(bool) ^ x[:, 1].astype(bool) ^ x[:, 2].astype(bool)) ^ noise).astype(np.int64)
    return x, y


def uses(model):
    """Every use of the object, with the message it must fail with while a
    fit holds it."""
    return {
        "status": (lambda: model.status, SHARED),
        "error": (lambda: model.error, SHARED),
        "statistics": (lambda: model.statistics, SHARED),
        "tree_arrays": (lambda: model.tree_arrays(), SHARED),
        "fit": (lambda: model.fit(XOR_X, XOR_Y), EXCLUSIVE),
        "fit_anytime": (lambda: model.fit_anytime(XOR_X, XOR_Y, lambda *a: None), EXCLUSIVE),
    }


def failure_of(use):
    try:
        use()
    except RuntimeError as error:
        return str(error)
    return None


# ------------------------------------------------------------- from the callback

@pytest.mark.parametrize("fitted_before", [False, True])
def test_every_use_from_inside_the_callback_fails_at_once(fitted_before):
    x, y = small_data()
    model = RawDL85(max_depth=3, discrepancy=discrepancy())
    if fitted_before:
        model.fit(x, y)
    seen = []

    def callback(error, seconds, status):
        seen.append({name: failure_of(use) for name, (use, _) in uses(model).items()})

    model.fit_anytime(x, y, callback)
    assert seen, "the callback ran"
    expected = {name: message for name, (_, message) in uses(model).items()}
    for failures in seen:
        assert failures == expected
    # caught inside the callback, the failures leave the fit to finish
    assert model.status == "optimal"
    assert model.error == model.tree_arrays()["error"][0]


@pytest.mark.parametrize("name", ["status", "error", "statistics", "tree_arrays", "fit", "fit_anytime"])
def test_a_use_from_the_callback_that_propagates_ends_the_call(name):
    x, y = small_data()
    model = RawDL85(max_depth=2)
    calls = []

    def callback(error, seconds, status):
        calls.append(error)
        use, _ = uses(model)[name]
        use()

    with pytest.raises(RuntimeError) as raised:
        model.fit_anytime(x, y, callback)
    assert str(raised.value) == uses(model)[name][1]
    assert len(calls) == 1
    # the object was never fitted and is free again
    with pytest.raises(RuntimeError, match="^this search has not been fitted yet$"):
        model.error
    model.fit(x, y)
    assert model.status == "optimal"


# ------------------------------------------------------------- from another thread

class Gate:
    """An error function (misclassification) whose first call signals that
    the fit is under way and then waits until it is opened, so that the fit
    stays in progress for as long as the test needs."""

    def __init__(self):
        self.entered = threading.Event()
        self.opened = threading.Event()
        self.calls = 0

    def __call__(self, counts):
        self.calls += 1
        self.entered.set()
        if not self.opened.wait(JOIN):
            raise TimeoutError("the gate was never opened")
        return misclassification(counts)




@pytest.mark.parametrize("method", ["fit", "fit_anytime"])
def test_another_threads_use_during_a_fit_fails_at_once(method):
    x, y = small_data()
    gate = Gate()
    model = RawDL85(max_depth=2, error_function=gate)
    if method == "fit":
        thread, outcome = run_in_thread(lambda: model.fit(x, y))
    else:
        thread, outcome = run_in_thread(lambda: model.fit_anytime(x, y, lambda *a: None))
    try:
        assert gate.entered.wait(JOIN)
        for name, (use, message) in uses(model).items():
            start = time.monotonic()
            assert failure_of(use) == message, name
            # failing does not wait for the fit, which cannot end before the gate opens
            assert time.monotonic() - start < 5.0, name
            assert thread.is_alive()
    finally:
        gate.opened.set()
        thread.join(JOIN)
    assert not thread.is_alive()
    assert "error" not in outcome, outcome.get("error")
    assert model.status == "optimal"
    reference = RawDL85(max_depth=2)
    reference.fit(x, y)
    assert model.error == reference.error
    assert_same_tree(model.tree_arrays(), reference.tree_arrays())


def test_another_threads_use_during_the_callback_fails_at_once():
    # the callback's run belongs to the borrow too
    x, y = small_data()
    model = RawDL85(max_depth=2)
    inside = threading.Event()
    release = threading.Event()

    def callback(error, seconds, status):
        inside.set()
        assert release.wait(JOIN)

    thread, outcome = run_in_thread(lambda: model.fit_anytime(x, y, callback))
    try:
        assert inside.wait(JOIN)
        for name, (use, message) in uses(model).items():
            assert failure_of(use) == message, name
    finally:
        release.set()
        thread.join(JOIN)
    assert "error" not in outcome, outcome.get("error")
    assert model.status == "optimal"


# ------------------------------------------------------------- the lock is released



@pytest.mark.parametrize("method", ["fit", "fit_anytime"])
def test_the_search_releases_the_interpreter_lock(method):
    # wide enough that the depth-3 search takes a good part of a second
    x, y = large_data(1, columns=200)
    model = RawDL85(max_depth=3)
    if method == "fit":
        stall, seconds = longest_stall(lambda: model.fit(x, y))
    else:
        stall, seconds = longest_stall(lambda: model.fit_anytime(x, y, lambda *a: None))
    assert seconds > 0.1, "the search is too small to show anything"
    # the input conversion holds the lock, but only for a small part of the fit
    assert stall < seconds / 3, (stall, seconds)


def test_two_objects_fit_at_once_in_two_threads():
    data = [large_data(2), large_data(3)]
    expected = []
    for x, y in data:
        model = RawDL85(max_depth=3)
        model.fit(x, y)
        expected.append(model.tree_arrays())
    models = [RawDL85(max_depth=3), RawDL85(max_depth=3)]
    start = threading.Barrier(2)
    finished = []

    def run(i):
        start.wait()
        models[i].fit(*data[i])
        finished.append(i)

    threads = [run_in_thread(lambda i=i: run(i)) for i in range(2)]
    for thread, _ in threads:
        thread.join(JOIN)
    for _, outcome in threads:
        assert "error" not in outcome, outcome.get("error")
    assert sorted(finished) == [0, 1]
    for model, reference in zip(models, expected):
        assert model.status == "optimal"
        assert_same_tree(model.tree_arrays(), reference)


def test_two_objects_with_python_error_functions_fit_at_once():
    # Each search takes the interpreter lock back for every leaf it scores,
    # from its own thread; neither may deadlock or disturb the other.
    data = [small_data(seed, rows=300, columns=10) for seed in (4, 5)]
    settings = [dict(max_depth=3, fast_d2=False), dict(max_depth=3, discrepancy=discrepancy())]
    expected = []
    for (x, y), extra in zip(data, settings):
        model = RawDL85(**extra)
        model.fit(x, y)
        expected.append(model.error)
    calls = [0, 0]

    def counting(i):
        def error(counts):
            calls[i] += 1
            return misclassification(counts)
        return error

    models = [RawDL85(**extra, error_function=counting(i)) for i, extra in enumerate(settings)]
    start = threading.Barrier(3)

    def run(i):
        start.wait()
        for _ in range(3):
            models[i].fit(*data[i])

    threads = [run_in_thread(lambda i=i: run(i)) for i in range(2)]
    start.wait()
    for thread, outcome in threads:
        thread.join(JOIN)
        assert "error" not in outcome, outcome.get("error")
    assert calls[0] > 0 and calls[1] > 0
    for model, reference in zip(models, expected):
        assert model.status == "optimal"
        assert model.error == reference


def test_threads_racing_for_one_object_either_fit_or_fail_at_once():
    # Whichever thread borrows the object first fits; every other call that
    # meets the borrow fails with the busy message, never with anything else.
    x, y = small_data(rows=400, columns=12)
    model = RawDL85(max_depth=3)
    reference = RawDL85(max_depth=3)
    reference.fit(x, y)
    start = threading.Barrier(8)
    tallies = []

    def hammer(i):
        start.wait()
        tally = {"fitted": 0, "busy": 0, "read": 0}
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            try:
                if i % 2:
                    model.fit(x, y)
                else:
                    model.fit_anytime(x, y, lambda *report: None)
                tally["fitted"] += 1
            except RuntimeError as error:
                assert str(error) == EXCLUSIVE
                tally["busy"] += 1
            try:
                assert model.error == reference.error
                tally["read"] += 1
            except RuntimeError as error:
                assert str(error) in (SHARED, "this search has not been fitted yet")
        tallies.append(tally)

    threads = [run_in_thread(lambda i=i: hammer(i)) for i in range(8)]
    for thread, _ in threads:
        thread.join(JOIN)
    for _, outcome in threads:
        assert "error" not in outcome, outcome.get("error")
    assert sum(t["fitted"] for t in tallies) > 0
    assert model.status == "optimal" and model.error == reference.error
    assert_same_tree(model.tree_arrays(), reference.tree_arrays())
