"""Data, names and comparisons that several test files share: the XOR
table, the keys of an exported tree and of the search statistics, the
default discrepancy rule, the comparison of two exported trees, and the
case added to a failed check's message."""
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
