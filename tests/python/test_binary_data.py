"""The conversion of training arrays into the binary-feature cover, through
`RawLGDT.fit`: its checks with their messages and their order, the writing of
an offending value, independence from the memory layout of the arrays, and
every row of every column kept across the 64-row words of the bitsets."""
import struct
from decimal import Decimal

import numpy as np
import pytest
from numpy.lib.stride_tricks import as_strided

from fixtures import assert_same_tree
from vellic._native.quorra import RawDL85, RawLGDT

NAN = float("nan")


def fit(x, y, **settings):
    model = RawLGDT(**settings)
    model.fit(np.asarray(x, dtype=np.float64), np.asarray(y, dtype=np.int64))
    return model


def value_error(x, y):
    with pytest.raises(ValueError) as raised:
        fit(x, y)
    return str(raised.value)


# (x, y, message): feature values are checked in row-major order first, then
# the label count, then negative labels, then missing classes.
FAILURES = [
    ([[0, 1], [1, 2]], [0, 1], "features must be 0 or 1, found 2 at row 1, column 1"),
    ([[0, 1, 0, 0.5]], [0], "features must be 0 or 1, found 0.5 at row 0, column 3"),
    ([[0, NAN]], [0], "features must be 0 or 1, found NaN at row 0, column 1"),
    ([[0, -1]], [0], "features must be 0 or 1, found -1 at row 0, column 1"),
    # row-major: row 0's 3 comes before row 1's 7, though 7 is in an earlier column
    ([[1, 3], [7, 0]], [0, 1], "features must be 0 or 1, found 3 at row 0, column 1"),
    ([[0, 1], [1, 0], [1, 1]], [0, 1], "X has 3 rows but y has 2 labels"),
    ([[0, 1], [1, 0], [2, 1]], [0, 1], "features must be 0 or 1, found 2 at row 2, column 0"),
    ([[0], [1]], [0, 1, 1], "X has 2 rows but y has 3 labels"),
    ([[0], [1], [1]], [0, -1], "X has 3 rows but y has 2 labels"),
    ([[0], [1], [1]], [0, -1, 2], "labels must be encoded as 0..k-1, found -1"),
    ([[0], [1], [1]], [0, -7, -1], "labels must be encoded as 0..k-1, found -7"),
    ([[0], [1], [1]], [5, -3, 0], "labels must be encoded as 0..k-1, found -3"),
    ([[0], [1], [1]], [0, 2, 2], "labels must be encoded as 0..k-1, but no row has label 1"),
    ([[0], [1]], [1, 1], "labels must be encoded as 0..k-1, but no row has label 0"),
    ([[0], [1], [0]], [0, 3, 1], "labels must be encoded as 0..k-1, but no row has label 2"),
    # far above the row count: found without one bitset per class up to it
    ([[0], [1]], [0, 2**62], "labels must be encoded as 0..k-1, but no row has label 1"),
    ([[0], [1]], [2**63 - 1, 0], "labels must be encoded as 0..k-1, but no row has label 1"),
]


@pytest.mark.parametrize("x, y, message", FAILURES)
def test_conversion_failures(x, y, message):
    assert value_error(x, y) == message


def test_negative_zero_is_zero():
    model = fit([[-0.0, 1.0], [1.0, -0.0]], [0, 1])
    assert model.error == 0.0


# (value, how the message writes it)
VALUES = [
    (2.0, "2"),
    (-1.0, "-1"),
    (0.5, "0.5"),
    (-0.25, "-0.25"),
    (0.1, "0.1"),
    (1 / 3, "0.3333333333333333"),
    (123456789.125, "123456789.125"),
    (1e20, "1" + "0" * 20),
    (1e23, "1" + "0" * 23),
    (2.0**60, "1152921504606847000"),
    (1e-7, "0.0000001"),
    (1.5e-10, "0.00000000015"),
    (5e-324, "0." + "0" * 323 + "5"),
    (1.7976931348623157e308, "17976931348623157" + "0" * 292),
    (1.0000000000000002, "1.0000000000000002"),
    (NAN, "NaN"),
    (-NAN, "NaN"),
    (float("inf"), "inf"),
    (float("-inf"), "-inf"),
]


@pytest.mark.parametrize("value, text", VALUES)
def test_value_formatting(value, text):
    assert value_error([[0.0, value]], [0]) == f"features must be 0 or 1, found {text} at row 0, column 1"


def shortest_fixed(value):
    """Python's shortest round-trip digits, written without an exponent."""
    return format(Decimal(repr(float(value))).normalize(), "f")


def test_value_formatting_matches_the_shortest_round_trip_digits():
    rng = np.random.default_rng(7)
    bits = rng.integers(0, 2**63, size=400, dtype=np.int64)
    values = [struct.unpack("<d", struct.pack("<q", int(b)))[0] for b in bits]
    values += list(rng.normal(size=100) * 10.0 ** rng.integers(-30, 30, size=100))
    for value in values:
        if not np.isfinite(value) or value in (0.0, 1.0):
            continue
        assert value_error([[value]], [0]) == f"features must be 0 or 1, found {shortest_fixed(value)} at row 0, column 0"


def test_more_rows_than_a_cover_counts_are_refused_before_reading_them():
    # Zero strides: 2**32 rows of one value without the memory. The row
    # count is refused before any value is read or any bitset made, so even
    # a bad value does not come first.
    for value in (0.0, 2.0):
        x = as_strided(np.array([value]), shape=(2**32, 1), strides=(0, 0))
        y = as_strided(np.zeros(1, dtype=np.int64), shape=(2**32,), strides=(0,))
        with pytest.raises(ValueError) as raised:
            RawLGDT().fit(x, y)
        assert str(raised.value) == "X has 4294967296 rows, but the binary-feature searches count at most 4294967295"


def test_more_features_than_a_node_can_test_are_refused_before_reading_them():
    # Zero strides again: 2**30 columns, one of them not 0 or 1, cost no
    # memory; the feature count is refused first, for both searches, and
    # no bitset is made (making 2**30 of them would run out of memory).
    x = as_strided(np.array([2.0]), shape=(2, 2**30), strides=(0, 0))
    y = np.array([0, 1], dtype=np.int64)
    for model in (RawDL85(), RawLGDT()):
        with pytest.raises(ValueError) as raised:
            model.fit(x, y)
        assert str(raised.value) == "X has 1073741824 features, but the binary-feature searches test at most 1073741823"


@pytest.mark.parametrize(
    "x, y, argument",
    [
        (np.zeros((2, 2), dtype=np.int64), np.zeros(2, dtype=np.int64), "x"),
        (np.zeros((2, 2), dtype=np.float32), np.zeros(2, dtype=np.int64), "x"),
        (np.zeros(2), np.zeros(2, dtype=np.int64), "x"),
        ([[0.0, 1.0]], np.zeros(1, dtype=np.int64), "x"),
        (np.zeros((2, 2)), np.zeros(2, dtype=np.int32), "y"),
        (np.zeros((2, 2)), np.zeros(2), "y"),
        (np.zeros((2, 2)), np.zeros((2, 1), dtype=np.int64), "y"),
        (np.zeros((2, 2)), None, "y"),
    ],
)
def test_arrays_of_another_kind_are_refused_not_converted(x, y, argument):
    with pytest.raises(TypeError, match=f"argument '{argument}'"):
        RawLGDT().fit(x, y)


def test_rows_without_features_and_features_without_rows():
    model = fit(np.zeros((3, 0)), [0, 1, 1])
    assert model.statistics["n_samples"] == 3
    assert model.statistics["n_features"] == 0
    assert list(model.tree_arrays()["value"]) == [1.0]
    with pytest.raises(ValueError, match="^X has no rows$"):
        fit(np.zeros((0, 4)), [])


def layouts(x, y):
    """The same logical arrays in several memory layouts."""
    yield "C order", np.ascontiguousarray(x), y
    yield "F order", np.asfortranarray(x), y
    big_x = np.full((2 * x.shape[0], 3 * x.shape[1]), 7.0)
    big_x[::2, ::3] = x
    big_y = np.full(3 * len(y), -5, dtype=np.int64)
    big_y[1::3] = y
    yield "strided views", big_x[::2, ::3], big_y[1::3]
    flipped_x = np.ascontiguousarray(x[::-1, ::-1])
    flipped_y = np.ascontiguousarray(y[::-1])
    yield "negative strides", flipped_x[::-1, ::-1], flipped_y[::-1]
    # column-major with the columns stored last to first: a row's values lie
    # a column apart, walking backwards
    yield "F order, columns reversed", np.asfortranarray(x[:, ::-1])[:, ::-1], y
    buffer = np.zeros(x.size * 8 + 1, dtype=np.uint8)
    unaligned = np.ndarray(x.shape, dtype=np.float64, buffer=buffer, offset=1)
    unaligned[...] = x
    yield "unaligned", unaligned, y


@pytest.mark.parametrize("criterion", ["error", "information_gain"])
def test_layout_does_not_change_the_tree(criterion):
    rng = np.random.default_rng(3)
    x = rng.integers(0, 2, size=(150, 7)).astype(np.float64)
    y = ((x[:, 0] + x[:, 3] * 2 + rng.integers(0, 2, 150)) % 3).astype(np.int64)
    reference = fit(x, y, criterion=criterion, max_depth=4).tree_arrays()
    for name, view_x, view_y in layouts(x, y):
        assert np.array_equal(view_x, x) and np.array_equal(view_y, y), name
        model = RawLGDT(criterion=criterion, max_depth=4)
        model.fit(view_x, view_y)
        assert_same_tree(model.tree_arrays(), reference, name)


def test_layout_does_not_change_the_reported_bad_value():
    x = np.zeros((4, 5))
    x[2, 3] = 0.75
    x[3, 0] = 9.0
    for name, view_x, view_y in layouts(x, np.zeros(4, dtype=np.int64)):
        with pytest.raises(ValueError) as raised:
            RawLGDT().fit(view_x, view_y)
        assert str(raised.value) == "features must be 0 or 1, found 0.75 at row 2, column 3", name


@pytest.mark.parametrize("n", [63, 64, 65, 127, 128, 129, 1000])
def test_every_column_keeps_every_row_across_word_boundaries(n):
    # With y equal to column c, a tree of one split has no error only on a
    # feature that holds column c row for row, and no other column does.
    rng = np.random.default_rng(n)
    x = (rng.random((n, 5)) < 0.5).astype(np.float64)
    for c in range(x.shape[1]):
        others = np.delete(x, c, axis=1).T
        assert not any(np.array_equal(o, x[:, c]) or np.array_equal(o, 1 - x[:, c]) for o in others)
    for c in range(x.shape[1]):
        model = fit(x, x[:, c], max_depth=1)
        arrays = model.tree_arrays()
        assert model.error == 0, c
        assert arrays["feature"][0] == c
