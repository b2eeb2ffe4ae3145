"""Data, names and comparisons that several test files share: the XOR
table, the keys of an exported tree and of the search statistics, the
default discrepancy rule, the comparison of two exported trees, the case
added to a failed check's message, and random continuous-feature data."""
import contextlib
import types

import numpy as np

XOR_X = np.array([[0, 0], [0, 1], [1, 0], [1, 1]], dtype=np.float64)
XOR_Y = np.array([0, 1, 1, 0], dtype=np.int64)

KEYS = ["children_left", "children_right", "feature", "threshold", "value", "error"]
STATISTICS = ["error", "duration", "cache_size", "cache_hits", "restarts", "sibling_pruning",
              "search_space_size", "n_samples", "n_features"]


def discrepancy(**fields):
    """A discrepancy rule record, by default one that starts at 0 and relaxes
    by one per pass until it cuts nothing."""
    return types.SimpleNamespace(**{"initial_value": 0, "limit": None, "step_strategy": "monotonic",
                                    "base": 1, **fields})


def assert_same_tree(a, b, context=""):
    """Two exported trees hold the same keys, in order, and equal arrays of
    equal types under each (NaN thresholds and values included)."""
    assert list(a) == KEYS and list(b) == KEYS, context
    for key in KEYS:
        assert a[key].dtype == b[key].dtype, f"{context} {key}"
        np.testing.assert_array_equal(a[key], b[key], err_msg=f"{context} {key}")


@contextlib.contextmanager
def explained(text):
    """Adds the case that failed to the message of a failed check."""
    try:
        yield
    except AssertionError as failure:
        raise AssertionError(f"{failure}\n{text}") from None


def continuous_case(rng):
    """Tiny data whose distinct values are far apart (so that equal values
    and equal ranks are the same thing), with ties, absent classes and
    random limits."""
    rows = int(rng.integers(4, 12))
    features = int(rng.integers(1, 4))
    x = rng.integers(0, int(rng.integers(2, 6)), size=(rows, features)) * 0.75 - 1.0
    y = rng.integers(0, int(rng.integers(2, 4)), size=rows)
    if rng.random() < 0.2:
        y = np.where(y == 1, 3, y)  # class 1 absent, 3 present (rows >= 4)
    depth = int(rng.integers(1, 4))
    min_sup = int(rng.integers(1, 3))
    fast_d2 = bool(rng.random() < 0.5)
    return np.ascontiguousarray(x), y.astype(np.int64), depth, min_sup, fast_d2


def continuous_data(seed, rows=80, features=4):
    """Rows of one-decimal normal values, labelled by a noisy XOR of two
    thresholds: too large for the exhaustive search at depth 3."""
    rng = np.random.default_rng(seed)
    x = np.round(rng.normal(size=(rows, features)), 1)
    y = ((x[:, 0] > 0.2) ^ (x[:, 1] < -0.3) ^ (rng.random(rows) < 0.15)).astype(np.int64)
    return x, y
