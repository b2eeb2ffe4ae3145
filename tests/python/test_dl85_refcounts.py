"""`RawDL85` and object lifetimes: the error function, the callback and the
exceptions they raise are released when they should be, and thousands of
fits through Python error functions and callbacks keep memory flat."""
import gc
import weakref

import numpy as np
import pytest

from vellic._native import quorra

from fixtures import discrepancy
from memory import SANITIZED, grow
from oracle import misclassification

RawDL85 = quorra.RawDL85

RNG = np.random.default_rng(7)
X = (RNG.random((24, 5)) < 0.5).astype(np.float64)
Y = (X[:, 0].astype(np.int64) ^ X[:, 1].astype(np.int64) ^ (RNG.random(24) < 0.2)).astype(np.int64)


class ErrorFunction:
    """A callable object, so that a weak reference can watch it."""

    def __init__(self):
        self.calls = 0

    def __call__(self, values):
        self.calls += 1
        return misclassification(values)


class RowsErrorFunction(ErrorFunction):
    """The same error, from the rows' indices."""

    def __call__(self, rows):
        self.calls += 1
        return misclassification(np.bincount(Y[rows], minlength=2).tolist())


class Callback:
    def __init__(self):
        self.calls = 0

    def __call__(self, error, seconds, status):
        self.calls += 1


class Boom(Exception):
    """Raised by the functions below; subclassed so it can be weakly referenced."""


# ------------------------------------------------------------------ callables

@pytest.mark.parametrize("fast_d2, input_kind", [(True, "class_counts"), (False, "class_counts"),
                                                 (True, "indices")])
def test_the_error_function_lives_as_long_as_its_estimator(fast_d2, input_kind):
    function = RowsErrorFunction() if input_kind == "indices" else ErrorFunction()
    watch = weakref.ref(function)
    model = RawDL85(max_depth=3, fast_d2=fast_d2, error_function=function, error_function_input=input_kind)
    del function
    gc.collect()
    assert watch() is not None, "the estimator holds its error function"
    model.fit(X, Y)
    assert watch().calls > 0
    model.fit(X, Y)
    del model
    assert watch() is None, "deleting the estimator releases its error function"


def test_a_failed_construction_releases_the_error_function():
    function = ErrorFunction()
    watch = weakref.ref(function)
    for bad in [dict(heuristic="Gini"), dict(error_function_input="rows"),
                dict(discrepancy=discrepancy(step_strategy="linear"))]:
        with pytest.raises(ValueError):
            RawDL85(error_function=function, **bad)
    del function
    assert watch() is None


def test_the_callback_is_released_when_the_call_ends():
    model = RawDL85(max_depth=3, discrepancy=discrepancy())
    callback = Callback()
    watch = weakref.ref(callback)
    model.fit_anytime(X, Y, callback)
    assert callback.calls >= 1
    del callback
    assert watch() is None, "the estimator keeps no reference to a finished call's callback"
    assert model.status == "optimal"


def test_a_raising_callback_and_its_exception_are_released():
    model = RawDL85(max_depth=3, discrepancy=discrepancy())
    boom = Boom("from the callback")
    watch_exception = weakref.ref(boom)

    class Raising(Callback):
        def __call__(self, error, seconds, status):
            raise boom

    callback = Raising()
    watch_callback = weakref.ref(callback)
    try:
        model.fit_anytime(X, Y, callback)
    except Boom as raised:
        assert raised is boom
    else:
        pytest.fail("the callback's exception was not raised")
    del callback, boom
    gc.collect()  # the traceback and its frames form cycles with the exception
    assert watch_callback() is None
    assert watch_exception() is None


@pytest.mark.parametrize("method", ["fit", "fit_anytime"])
@pytest.mark.parametrize("fast_d2", [True, False])
def test_an_exception_from_the_error_function_is_raised_once_and_released(method, fast_d2):
    boom = Boom("from the error function")
    watch_exception = weakref.ref(boom)

    class FailsOnThirdCall(ErrorFunction):
        def __call__(self, counts):
            self.calls += 1
            if self.calls == 3:
                raise boom
            return misclassification(counts)

    function = FailsOnThirdCall()
    watch_function = weakref.ref(function)
    model = RawDL85(max_depth=3, fast_d2=fast_d2, error_function=function)
    fit = (lambda: model.fit(X, Y)) if method == "fit" else (lambda: model.fit_anytime(X, Y, Callback()))
    try:
        fit()
    except Boom as raised:
        assert raised is boom
    else:
        pytest.fail("the stored exception was not raised")
    assert function.calls == 3, "no call after the failure"
    del boom, function
    gc.collect()
    assert watch_exception() is None, "the stored exception is released once raised"
    # raised once: the slot let go of it, and the next call does not see it;
    # nor does it reuse what the failed pass scored as infinitely bad
    fit()
    assert watch_function().calls > 3
    reference = RawDL85(max_depth=3, fast_d2=fast_d2)
    reference.fit(X, Y)
    assert model.error == reference.error
    del model, fit
    assert watch_function() is None


# ------------------------------------------------------------------ memory

ROUNDS = 2000


def fit_with_error_function():
    function = ErrorFunction()
    model = RawDL85(max_depth=2, error_function=function)
    model.fit(X, Y)
    assert function.calls > 0
    model.tree_arrays()
    model.statistics


def fit_on_row_indices():
    model = RawDL85(max_depth=2, error_function=lambda rows: (float(len(rows) % 3), 1.0),
                    error_function_input="indices")
    model.fit(X, None)


def fit_anytime_with_both():
    model = RawDL85(max_depth=2, discrepancy=discrepancy(), error_function=ErrorFunction())
    callback = Callback()
    model.fit_anytime(X, Y, callback)
    assert callback.calls > 0


def refit_the_same_object():
    # one object, continued fit after fit
    if not hasattr(refit_the_same_object, "model"):
        refit_the_same_object.model = RawDL85(max_depth=2, error_function=ErrorFunction())
    refit_the_same_object.model.fit(X, Y)


def raising_error_function():
    def failing(counts):
        raise Boom("again")
    model = RawDL85(max_depth=2, error_function=failing)
    try:
        model.fit(X, Y)
    except Boom:
        pass


def malformed_error_function():
    # the module makes these exceptions itself
    for answer in ([0.5, 1], (1, 2, 3), ("a", 1)):
        model = RawDL85(max_depth=2, error_function=lambda counts, answer=answer: answer)
        try:
            model.fit(X, Y)
        except (TypeError, ValueError):
            pass


def raising_callback():
    def callback(error, seconds, status):
        raise Boom("from the callback")
    model = RawDL85(max_depth=2, error_function=ErrorFunction())
    try:
        model.fit_anytime(X, Y, callback)
    except Boom:
        pass


LOOPS = {
    "fit with an error function": fit_with_error_function,
    "fit on row indices": fit_on_row_indices,
    "fit_anytime with error function and callback": fit_anytime_with_both,
    "refit of one object": refit_the_same_object,
    "an error function that raises": raising_error_function,
    "malformed error-function answers": malformed_error_function,
    "a callback that raises": raising_callback,
}


@pytest.mark.parametrize("name", list(LOOPS))
def test_memory_stays_flat_over_thousands_of_fits(name):
    blocks, resident = grow(ROUNDS, LOOPS[name])
    # Each round makes dozens of Python objects (value lists, answers, call
    # arguments, exceptions): a leak of any one of them would keep a block
    # per round. The resident margin is for native leaks of whole searches.
    assert blocks < ROUNDS // 20, f"{blocks} blocks kept over {ROUNDS} rounds"
    if not SANITIZED:
        assert resident < 32 * 2**20, f"{resident} resident bytes gained over {ROUNDS} rounds"
