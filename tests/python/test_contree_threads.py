"""`RawConTree` and the interpreter lock: `fit` searches with the lock
released, `fit_anytime` releases it around each pass; two objects fit in
two threads at once and both come out right, and while a fit holds its
object every other use from another thread fails at once."""
import threading
import time

import numpy as np
import pytest

from fixtures import KEYS, continuous_data
from threads import longest_stall, run_in_thread
from vellic._native.contree import RawConTree

JOIN = 120.0




def large_data(seed):
    """Enough rows and features for a depth-3 search to take most of a
    second."""
    return continuous_data(seed, rows=4000, features=8)


SETTINGS = dict(max_depth=3, fast_d2=True)


def same_results(a, b):
    for key in KEYS:
        np.testing.assert_array_equal(a.tree_arrays()[key], b.tree_arrays()[key], err_msg=key)
    assert (a.error, a.status) == (b.error, b.status)


@pytest.mark.parametrize("method", ["fit", "fit with use_lds", "fit_anytime"])
def test_two_objects_fit_at_once_in_two_threads(method):
    data = [continuous_data(seed, rows=400, features=5) for seed in (20, 21)]
    use_lds = method == "fit with use_lds"

    def fit(model, x, y):
        if method == "fit_anytime":
            model.fit_anytime(x, y, lambda *report: None)
        else:
            model.fit(x, y)

    references = []
    for x, y in data:
        reference = RawConTree(**SETTINGS, use_lds=use_lds)
        fit(reference, x, y)
        references.append(reference)
    models = [RawConTree(**SETTINGS, use_lds=use_lds) for _ in data]
    start = threading.Barrier(2)

    def run(i):
        start.wait()
        for _ in range(3):
            fit(models[i], *data[i])

    threads = [run_in_thread(lambda i=i: run(i)) for i in range(2)]
    for thread, outcome in threads:
        thread.join(JOIN)
        assert not thread.is_alive()
        assert "error" not in outcome, outcome.get("error")
    for model, reference in zip(models, references):
        same_results(model, reference)




@pytest.mark.parametrize("method", ["fit", "fit with use_lds", "fit_anytime"])
def test_the_search_releases_the_interpreter_lock(method):
    x, y = large_data(22)
    model = RawConTree(**SETTINGS, use_lds=method == "fit with use_lds")
    if method == "fit_anytime":
        stall, seconds = longest_stall(lambda: model.fit_anytime(x, y))
    else:
        stall, seconds = longest_stall(lambda: model.fit(x, y))
    assert seconds > 0.1, "the search is too small to show anything"
    # the conversion and the export hold the lock, for a small part of the fit
    assert stall < seconds / 3, (stall, seconds)


@pytest.mark.parametrize("method", ["fit", "fit_anytime"])
def test_another_threads_use_during_a_fit_fails_at_once(method):
    x, y = large_data(23)
    model = RawConTree(**SETTINGS)
    model.fit(x[:50], y[:50])
    if method == "fit":
        thread, outcome = run_in_thread(lambda: model.fit(x, y))
    else:
        thread, outcome = run_in_thread(lambda: model.fit_anytime(x, y))
    failures = set()
    # a fit of one row that the object is free to run is refused (ValueError)
    # without replacing the result
    while thread.is_alive():
        for use in (lambda: model.status, lambda: model.tree_arrays(), lambda: model.fit(x[:1], y[:1])):
            start = time.monotonic()
            try:
                use()
            except RuntimeError as error:
                failures.add(str(error))
            except ValueError:
                pass
            assert time.monotonic() - start < 5.0, "a use waited for the fit"
    thread.join(JOIN)
    assert "error" not in outcome, outcome.get("error")
    assert failures <= {"Already mutably borrowed", "Already borrowed"}
    assert failures, "the fit was too short to be met"
    assert model.statistics["n_samples"] == len(y)


def test_another_threads_use_during_the_callback_fails_at_once():
    x, y = continuous_data(24, rows=60)
    model = RawConTree(max_depth=3)
    inside = threading.Event()
    release = threading.Event()

    def callback(error, seconds, status):
        inside.set()
        assert release.wait(JOIN)

    thread, outcome = run_in_thread(lambda: model.fit_anytime(x, y, callback))
    try:
        assert inside.wait(JOIN)
        for use, message in ((lambda: model.error, "Already mutably borrowed"),
                             (lambda: model.statistics, "Already mutably borrowed"),
                             (lambda: model.fit_anytime(x, y), "Already borrowed")):
            with pytest.raises(RuntimeError) as raised:
                use()
            assert str(raised.value) == message
    finally:
        release.set()
        thread.join(JOIN)
    assert "error" not in outcome, outcome.get("error")
    assert model.status == "optimal"
