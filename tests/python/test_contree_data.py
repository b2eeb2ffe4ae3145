"""The arrays `RawConTree.fit` and `fit_anytime` take: dtypes and dimensions
(TypeError naming the argument), then the row count, the memory layout of
both arrays, label signs and finally the dataset's own checks (ValueError),
in that order; every refusal leaves the stored result as it was. Arrays
that are contiguous but not aligned for their element type are read
safely and fit as their aligned copies do."""
import numpy as np
import pytest

from fixtures import KEYS
from oracle import apply_arrays, check_continuous_tree
from vellic._native.contree import RawConTree

X = np.array([[1.0, 5.0, 0.5], [2.0, 3.0, 0.5], [3.0, 1.0, 1.5], [4.0, 4.0, 0.5], [5.0, 2.0, 1.5]])
Y = np.array([0, 0, 1, 1, 0], dtype=np.int64)

LAYOUT_X = "X must be a contiguous C-order float64 array"
LAYOUT_Y = "y must be a contiguous int64 array"
NO_ROWS = "the dataset has no rows"


def fit_with(method):
    if method == "fit":
        return lambda model, x, y: model.fit(x, y)
    return lambda model, x, y: model.fit_anytime(x, y)


METHODS = ["fit", "fit_anytime"]


def column_major(rows, columns):
    """A (rows, columns) array in column-major order: the transpose of a
    C-ordered (columns, rows) one."""
    return np.arange(rows * columns, dtype=np.float64).reshape(columns, rows).T


def with_nan(x, row, column, value=np.nan):
    x = x.copy()
    x[row, column] = value
    return x


# (x, y, exact message), in the order the checks run
REFUSED = [
    # the row count first, before any layout
    (np.zeros((3, 2)), np.zeros(4, dtype=np.int64), "X has 3 rows but y has 4 labels"),
    (column_major(3, 2), np.zeros(4, dtype=np.int64), "X has 3 rows but y has 4 labels"),
    (np.zeros((0, 2)), np.zeros(1, dtype=np.int64), "X has 0 rows but y has 1 labels"),
    # then the layout of x, then of y
    (column_major(3, 2), np.zeros(3, dtype=np.int64), LAYOUT_X),
    (np.zeros((3, 4))[:, ::2], np.zeros(3, dtype=np.int64), LAYOUT_X),
    (np.zeros((6, 2))[::2], np.zeros(3, dtype=np.int64), LAYOUT_X),
    (np.zeros((3, 2))[::-1], np.zeros(3, dtype=np.int64), LAYOUT_X),
    (column_major(3, 2), np.zeros(6, dtype=np.int64)[::2], LAYOUT_X),
    (X, Y[::-1], LAYOUT_Y),
    (X, np.zeros(10, dtype=np.int64)[::2], LAYOUT_Y),
    # the labels, in row order and before any value is looked at
    (with_nan(X, 0, 0), np.array([0, 1, -1, 0, -5]), "row 2: label -1 is negative; encode labels as 0..n_classes"),
    (X, np.array([0, 1, 0, 0, -(2**63)]),
     f"row 4: label {-(2**63)} is negative; encode labels as 0..n_classes"),
    # then the dataset's own checks
    (np.zeros((0, 4)), np.zeros(0, dtype=np.int64), NO_ROWS),
    (np.zeros((5, 0)), np.zeros(5, dtype=np.int64), NO_ROWS),
    (X, np.array([0, 7, 0, 0, 0]),
     "row 1: label 7 in a dataset of 5 rows; labels must be a dense encoding starting at 0"),
    (with_nan(X, 3, 0), np.array([0, 0, 0, 0, 5]),
     "row 4: label 5 in a dataset of 5 rows; labels must be a dense encoding starting at 0"),
    # row-major: the infinity at row 0 comes before the NaN at row 1
    (with_nan(with_nan(X, 1, 0), 0, 2, np.inf), Y, "row 0, feature 2: values must be finite"),
    (with_nan(X, 1, 0), Y, "row 1, feature 0: values must be finite"),
    (np.where(X == 4.0, -np.inf, X), Y, "row 3, feature 0: values must be finite"),
]


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("x, y, message", REFUSED)
def test_refused_arrays(method, x, y, message):
    model = RawConTree(max_depth=2)
    with pytest.raises(ValueError) as raised:
        fit_with(method)(model, x, y)
    assert type(raised.value) is ValueError
    assert str(raised.value) == message
    with pytest.raises(RuntimeError, match="^this estimator has not been fitted yet$"):
        model.status


@pytest.mark.parametrize("method", METHODS)
def test_a_refused_fit_keeps_the_previous_result(method):
    model = RawConTree(max_depth=2)
    model.fit(X, Y)
    before = model.tree_arrays(), model.statistics, model.status, model.error
    for x, y, _ in REFUSED:
        with pytest.raises(ValueError):
            fit_with(method)(model, x, y)
    arrays, statistics, status, error = before
    for key in KEYS:
        np.testing.assert_array_equal(model.tree_arrays()[key], arrays[key])
    assert (model.statistics, model.status, model.error) == (statistics, status, error)


# (x, y, argument named): wrong kinds of arrays, refused before anything else
WRONG_ARRAYS = [
    (X.astype(np.float32), Y, "x"),
    (X.astype(np.int64), Y, "x"),
    (X[0], Y, "x"),
    (X[None], Y, "x"),
    (X.tolist(), Y, "x"),
    (X.astype(">f8"), Y, "x"),
    (X, Y.astype(np.int32), "y"),
    (X, Y.astype(np.uint64), "y"),
    (X, Y.astype(np.float64), "y"),
    (X, Y[None], "y"),
    (X, None, "y"),
    # x is converted first, even when y's row count differs too
    (X.astype(np.float32), Y[:2], "x"),
]


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("x, y, name", WRONG_ARRAYS)
def test_wrong_arrays_are_type_errors_naming_the_argument(method, x, y, name):
    model = RawConTree()
    with pytest.raises(TypeError) as raised:
        fit_with(method)(model, x, y)
    assert str(raised.value).startswith(f"argument '{name}': "), str(raised.value)


@pytest.mark.parametrize("method", METHODS)
def test_missing_arguments(method):
    model = RawConTree()
    with pytest.raises(TypeError, match=rf"^{method}\(\) missing required argument 'y' \(pos 2\)$"):
        getattr(model, method)(X)


# ---------------------------------------------------------------- accepted layouts

def unaligned(array):
    """A copy of `array` in a buffer one byte off its element alignment,
    still C-contiguous."""
    raw = bytearray(array.nbytes + 1)
    copy = np.ndarray(array.shape, dtype=array.dtype, buffer=raw, offset=1)
    copy[...] = array
    assert not copy.flags.aligned and copy.flags.c_contiguous
    return copy


def fitted(x, y, **settings):
    model = RawConTree(max_depth=2, **settings)
    model.fit(x, y)
    return model


ACCEPTED = [
    ("unaligned x", lambda: (unaligned(X), Y)),
    ("unaligned y", lambda: (X, unaligned(Y))),
    ("both unaligned", lambda: (unaligned(X), unaligned(Y))),
    ("read-only x", lambda: (np.frombuffer(X.tobytes(), dtype=np.float64).reshape(X.shape), Y)),
    # a single column in column-major order is also C-contiguous
    ("one Fortran column", lambda: (np.asfortranarray(X[:, :1]), Y)),
    ("a contiguous row slice", lambda: (np.vstack([X, X])[:5], np.concatenate([Y, Y])[:5])),
]


@pytest.mark.parametrize("method", METHODS)
@pytest.mark.parametrize("name, make", ACCEPTED, ids=[name for name, _ in ACCEPTED])
def test_accepted_layouts_fit_like_their_aligned_copies(method, name, make):
    x, y = make()
    model = RawConTree(max_depth=2)
    fit_with(method)(model, x, y)
    reference = RawConTree(max_depth=2)
    fit_with(method)(reference, np.ascontiguousarray(x), np.ascontiguousarray(y))
    for key in KEYS:
        np.testing.assert_array_equal(model.tree_arrays()[key], reference.tree_arrays()[key], err_msg=key)
    assert model.error == reference.error


def test_labels_need_not_cover_every_class():
    # classes 0, 1, 3 and 4 are absent; a label may be as large as rows - 1
    y = np.array([2, 2, 5, 5, 2, 5], dtype=np.int64)
    x = np.array([[0.0], [1.0], [2.0], [3.0], [4.0], [5.0]])
    model = fitted(x, y)
    arrays = check_continuous_tree(model, x, y, 2, 1)
    reached = np.unique(apply_arrays(arrays, x))
    assert set(arrays["value"][reached].tolist()) == {2, 5}
    assert model.error == 0 and model.status == "optimal"


def test_one_row_is_data_but_leaves_no_room_for_a_split():
    # a dataset of one row is built, and then refused by the parameter check
    model = RawConTree()
    with pytest.raises(ValueError) as raised:
        model.fit(np.array([[3.0, -1.0]]), np.array([0], dtype=np.int64))
    assert str(raised.value) == "invalid min_sup: 1 leaves no room for a split with n_samples=1"
    model.fit(np.array([[3.0, -1.0], [4.0, -2.0]]), np.array([0, 1], dtype=np.int64))
    assert model.error == 0
    assert model.statistics["n_samples"] == 2 and model.statistics["n_features"] == 2
