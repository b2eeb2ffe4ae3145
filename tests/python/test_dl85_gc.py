"""`RawDL85` and the cyclic garbage collector. An estimator whose own method
is the error function of the RawDL85 it holds forms a reference cycle: the
collector must free it whatever the object went through (fits, a failing
error function and the new search that follows), must never take what is
still in use (a fit running on another thread), and a cleared object must
stay safe to touch."""
import ctypes
import gc
import sys
import threading
import weakref

import numpy as np
import pytest

from vellic._native.quorra import RawDL85, RawLGDT

from fixtures import assert_same_tree
from memory import SANITIZED, grow
from oracle import misclassification

RNG = np.random.default_rng(11)
X = (RNG.random((24, 5)) < 0.5).astype(np.float64)
Y = ((X[:, 0] != X[:, 1]) ^ (RNG.random(24) < 0.2)).astype(np.int64)

CLEARED_FIT = "^this search's error function was released by the garbage collector$"
CLEARED_CALL = "^the error function was released by the garbage collector$"


class Boom(Exception):
    pass


class Estimator:
    """The shape of an estimator class: it holds the RawDL85 whose error
    function is its own bound method."""

    def __init__(self, input_kind="class_counts", **options):
        self.input_kind = input_kind
        self.calls = 0
        self.failures = 0  # how many of the next calls raise
        self.model = RawDL85(max_depth=3, error_function=self.error, error_function_input=input_kind, **options)

    def error(self, values):
        self.calls += 1
        if self.failures:
            self.failures -= 1
            raise Boom("from the error function")
        if self.input_kind == "indices":
            values = np.bincount(Y[values], minlength=2).tolist()
        return misclassification(values)

    def labels(self):
        return None if self.input_kind == "indices" else Y

    def fit(self):
        self.model.fit(X, self.labels())

    def fit_anytime(self):
        self.model.fit_anytime(X, self.labels(), self.progress)

    def progress(self, error, seconds, status):
        pass

    def fail_once(self):
        self.failures = 1
        with pytest.raises(Boom):
            self.fit()


def nothing(estimator):
    pass


def fitted(estimator):
    estimator.fit()
    estimator.fit()


def fitted_anytime(estimator):
    estimator.fit_anytime()


def failed(estimator):
    # a search that ran to its end calls nothing again: fail the first
    estimator.fail_once()


def failed_then_rebuilt(estimator):
    failed(estimator)
    estimator.fit()  # a new search, with new wrappers of the same function


STAGES = [nothing, fitted, fitted_anytime, failed, failed_then_rebuilt]

REFERENCE_ERROR = None


def reference_error():
    global REFERENCE_ERROR
    if REFERENCE_ERROR is None:
        model = RawDL85(max_depth=3)
        model.fit(X, Y)
        REFERENCE_ERROR = model.error
    return REFERENCE_ERROR


@pytest.fixture
def manual_collection():
    """Only the test's own gc.collect() runs the collector."""
    enabled = gc.isenabled()
    gc.disable()
    yield
    if enabled:
        gc.enable()


def held_function(model):
    """The collector sees the type and each of the object's three references
    to the error function (its settings' and the two wrappers' in the
    search), the same object each time; returns that object."""
    referents = gc.get_referents(model)
    assert len(referents) == 4 and referents[0] is RawDL85
    function = referents[1]
    assert referents[2] is function and referents[3] is function
    return function


def assert_holds_its_method_three_times(model, owner):
    function = held_function(model)
    assert function.__self__ is owner and function.__func__ is Estimator.error
    # no more references visited than there are: the model's three, this
    # frame's and the argument's
    assert sys.getrefcount(function) == 5


def call_tp_clear(obj):
    """What the collector does to an object in a garbage cycle."""
    get_slot = ctypes.pythonapi.PyType_GetSlot
    get_slot.restype = ctypes.c_void_p
    get_slot.argtypes = [ctypes.py_object, ctypes.c_int]
    address = get_slot(type(obj), 51)  # Py_tp_clear
    assert address
    clear = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(address)  # keeps the interpreter lock
    assert clear(obj) == 0


# ------------------------------------------------------------------ the cycle is freed

@pytest.mark.parametrize("input_kind", ["class_counts", "indices"])
@pytest.mark.parametrize("stage", STAGES, ids=lambda stage: stage.__name__)
def test_an_estimator_whose_method_is_the_error_function_is_collected(stage, input_kind, manual_collection):
    estimator = Estimator(input_kind)
    stage(estimator)
    assert gc.is_tracked(estimator.model)
    assert_holds_its_method_three_times(estimator.model, estimator)
    if stage is not nothing and stage is not failed:
        assert estimator.model.error == reference_error()
    watch = weakref.ref(estimator)
    del estimator
    assert watch() is not None, "the estimator and its RawDL85 hold each other"
    gc.collect()
    assert watch() is None, "the collector frees the cycle"


class Holder:
    pass


def test_a_cycle_through_a_closure_is_collected(manual_collection):
    holder = Holder()
    holder.model = RawDL85(max_depth=2, error_function=lambda counts, holder=holder: misclassification(counts))
    holder.model.fit(X, Y)
    watch = weakref.ref(holder)
    del holder
    assert watch() is not None
    gc.collect()
    assert watch() is None


def test_objects_without_python_references_show_only_their_type():
    plain = RawDL85(max_depth=2)
    plain.fit(X, Y)
    assert gc.is_tracked(plain)
    assert gc.get_referents(plain) == [RawDL85]
    # RawLGDT holds no Python object and stays outside the collector
    lgdt = RawLGDT()
    assert not gc.is_tracked(lgdt)
    assert gc.get_referents(lgdt) == []


@pytest.mark.parametrize("stage", [fitted, failed_then_rebuilt], ids=lambda stage: stage.__name__)
def test_thousands_of_cycles_keep_memory_flat(stage):
    rounds = 2000
    kept, resident = grow(rounds, lambda: stage(Estimator()))
    # an uncollected cycle keeps at least the estimator, its dict, its bound
    # method and its RawDL85 (with its search): several blocks per round
    assert kept < rounds // 20, f"{kept} blocks kept over {rounds} rounds"
    if not SANITIZED:
        assert resident < 32 * 2**20, f"{resident} resident bytes gained over {rounds} rounds"


# ------------------------------------------------------------------ what the collector leaves

def test_a_cleared_object_keeps_its_results_and_refuses_to_fit():
    estimator = Estimator()
    estimator.fit()
    model = estimator.model
    tree = model.tree_arrays()
    error, status = model.error, model.status
    call_tp_clear(model)
    assert gc.get_referents(model) == [RawDL85]
    assert sys.getrefcount(estimator) == 2, "the estimator lost the object's references"
    calls = estimator.calls
    with pytest.raises(RuntimeError, match=CLEARED_FIT):
        model.fit(X, Y)
    with pytest.raises(RuntimeError, match=CLEARED_FIT):
        model.fit_anytime(X, Y, estimator.progress)
    assert estimator.calls == calls
    assert model.error == error and model.status == status
    assert_same_tree(model.tree_arrays(), tree)
    call_tp_clear(model)  # twice is harmless
    del model
    estimator.model = None


@pytest.mark.parametrize("fast_d2", [True, False])
def test_clearing_during_a_fit_fails_that_fit_safely(fast_d2):
    # The collector never clears an object whose fit is running; if it ever
    # did, the running call keeps its function alive and later calls fail.
    class ClearsOnFifthCall:
        def __init__(self):
            self.calls = 0

        def __call__(self, counts):
            self.calls += 1
            if self.calls == 5:
                call_tp_clear(holder.model)
            return misclassification(counts)

    holder = Holder()
    function = ClearsOnFifthCall()
    watch = weakref.ref(function)
    holder.model = RawDL85(max_depth=3, fast_d2=fast_d2, error_function=function)
    del function
    with pytest.raises(RuntimeError, match=CLEARED_CALL):
        holder.model.fit(X, Y)
    assert watch() is None, "the running call's own reference was released"
    with pytest.raises(RuntimeError, match=CLEARED_FIT):
        holder.model.fit(X, Y)


# ------------------------------------------------------------------ a fit on another thread

def test_collecting_while_another_thread_fits_and_rebuilds():
    # The collector runs whenever the fitting thread lets go of the lock: it
    # must see the three references at every moment, also while a search is
    # replaced after a failure, and must not free an estimator in use.
    published = []
    errors = []
    done = threading.Event()
    # The worker waits until the collector has looked once, so a fast
    # worker on a loaded machine cannot finish before the first look.
    looked = threading.Event()

    def worker():
        try:
            estimator = Estimator()
            published.append(estimator.model)
            looked.wait(timeout=60)
            # each fit after a failure builds a new search, and fails it
            for _ in range(30):
                estimator.fail_once()
            estimator.fit()
            assert estimator.model.error == reference_error()
        except BaseException as error:  # reported by the main thread
            errors.append(error)
        finally:
            done.set()

    reference_error()
    thread = threading.Thread(target=worker)
    thread.start()
    traversals = 0
    while not done.is_set():
        if published:
            # the worker may be inside a call of the function, which then
            # holds a reference of its own: no reference count here
            assert held_function(published[0]).__func__ is Estimator.error
            traversals += 1
            looked.set()
        gc.collect()
    thread.join()
    assert not errors, errors
    assert traversals > 0
    watch = weakref.ref(held_function(published[0]).__self__)
    published.clear()
    gc.collect()
    assert watch() is None
