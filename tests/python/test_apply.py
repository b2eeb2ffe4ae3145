"""vellic._native.tree.apply: checks of the tree arrays, the walk, and views."""
import threading
import time

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from vellic._native.tree import apply

NAN = np.nan


def arrays(left, right, feature, threshold):
    return (
        np.array(left, dtype=np.int64),
        np.array(right, dtype=np.int64),
        np.array(feature, dtype=np.int64),
        np.array(threshold, dtype=np.float64),
    )


# A depth-1 binary-feature tree: feature 0 at 0.5, leaves 1 (left) and 2.
STUMP = arrays([1, -1, -1], [2, -1, -1], [0, -1, -1], [0.5, NAN, NAN])
# Depth 2 over two features, in pre-order, as the binary searches write it.
DEPTH2 = arrays([1, 2, -1, -1, 5, -1, -1], [4, 3, -1, -1, 6, -1, -1], [0, 1, -1, -1, 1, -1, -1],
                [0.5, 0.5, NAN, NAN, 0.5, NAN, NAN])


def reference_walk(left, right, feature, threshold, x):
    """The leaf per row, walked in plain Python."""
    leaves = []
    for row in x:
        node = 0
        while left[node] != -1:
            node = left[node] if row[feature[node]] <= threshold[node] else right[node]
        leaves.append(node)
    return np.array(leaves, dtype=np.int64)


def test_stump_routes_rows_by_value():
    x = np.array([[0.0], [1.0], [NAN], [0.5], [-np.inf], [np.inf]])
    assert apply(*STUMP, x).tolist() == [1, 2, 2, 1, 1, 2]


def test_depth2_tree_matches_the_reference_walk():
    x = np.array([[a, b] for a in (0.0, 1.0) for b in (0.0, 1.0)])
    assert apply(*DEPTH2, x).tolist() == [2, 3, 5, 6]


def test_single_leaf_takes_every_row_and_reads_no_column():
    leaf = arrays([-1], [-1], [-1], [NAN])
    assert apply(*leaf, np.empty((4, 0))).tolist() == [0, 0, 0, 0]
    assert apply(*leaf, np.full((2, 3), NAN)).tolist() == [0, 0]


def test_nan_threshold_sends_every_row_right():
    tree = arrays([1, -1, -1], [2, -1, -1], [0, -1, -1], [NAN, NAN, NAN])
    x = np.array([[-1e300], [0.0], [NAN], [1e300]])
    assert apply(*tree, x).tolist() == [2, 2, 2, 2]


def test_a_leaf_is_decided_by_children_left_alone():
    tree = arrays([1, -1, -1], [2, 99, -7], [0, 123456, -5], [0.5, 1.0, 2.0])
    assert apply(*tree, np.array([[0.0], [1.0]])).tolist() == [1, 2]


def test_zero_rows_give_an_empty_int64_array():
    leaves = apply(*STUMP, np.empty((0, 1)))
    assert leaves.dtype == np.int64 and leaves.shape == (0,)


def test_result_is_a_new_contiguous_int64_array():
    x = np.zeros((3, 1))
    leaves = apply(*STUMP, x)
    assert leaves.dtype == np.int64 and leaves.ndim == 1 and leaves.flags.c_contiguous
    assert leaves.flags.writeable and leaves.base is None


def test_keyword_and_positional_calls_agree():
    x = np.array([[0.0, 1.0], [1.0, 0.0], [NAN, NAN]])
    left, right, feature, threshold = DEPTH2
    positional = apply(left, right, feature, threshold, x)
    keywords = apply(x=x, threshold=threshold, feature=feature, children_right=right, children_left=left)
    mixed = apply(left, right, feature=feature, x=x, threshold=threshold)
    assert positional.tolist() == keywords.tolist() == mixed.tolist() == [3, 5, 6]


# (tree arrays, x, message) for trees that must be refused before the walk.
MALFORMED = [
    ("empty", arrays([], [], [], []), np.zeros((1, 1)),
     "the tree arrays must all have the same, non-zero length"),
    ("threshold one shorter", arrays([1, -1, -1], [2, -1, -1], [0, -1, -1], [0.5, NAN]), np.zeros((1, 1)),
     "the tree arrays must all have the same, non-zero length"),
    ("right longer", arrays([-1], [-1, -1], [-1], [NAN]), np.zeros((1, 1)),
     "the tree arrays must all have the same, non-zero length"),
    ("child points at the root", arrays([1, -1], [0, -1], [0, -1], [0.5, NAN]), np.zeros((1, 1)),
     "node 0 has a child outside the tree"),
    ("child equal to n", arrays([1, -1, -1], [3, -1, -1], [0, -1, -1], [0.5, NAN, NAN]), np.zeros((1, 1)),
     "node 0 has a child outside the tree"),
    ("negative child", arrays([-2, -1, -1], [2, -1, -1], [0, -1, -1], [0.5, NAN, NAN]), np.zeros((1, 1)),
     "node 0 has a child outside the tree"),
    ("split in a one-node tree", arrays([0], [0], [0], [0.5]), np.zeros((1, 1)),
     "node 0 has a child outside the tree"),
    ("feature equal to the column count", arrays([1, -1, -1], [2, -1, -1], [5, -1, -1], [0.5, NAN, NAN]),
     np.zeros((1, 5)), "node 0 tests feature 5, but X has 5 columns"),
    ("negative feature", arrays([1, -1, -1], [2, -1, -1], [-3, -1, -1], [0.5, NAN, NAN]), np.zeros((1, 5)),
     "node 0 tests feature -3, but X has 5 columns"),
    ("huge feature", arrays([1, -1, -1], [2, -1, -1], [2**63 - 1, -1, -1], [0.5, NAN, NAN]),
     np.zeros((1, 2)), f"node 0 tests feature {2**63 - 1}, but X has 2 columns"),
    ("split with no columns", STUMP, np.zeros((3, 0)), "node 0 tests feature 0, but X has 0 columns"),
    ("unreachable malformed node", arrays([-1, 7, -1], [-1, 2, -1], [-1, 0, -1], [NAN, 0.5, NAN]),
     np.zeros((1, 1)), "node 1 has a child outside the tree"),
    ("child checked before feature", arrays([1, -1], [5, -1], [9, -1], [0.5, NAN]), np.zeros((1, 1)),
     "node 0 has a child outside the tree"),
    ("first bad node in order", arrays([1, 2, -1, 9], [2, 2, -1, 9], [0, 7, -1, 0], [0.5, 0.5, NAN, 0.5]),
     np.zeros((1, 1)), "node 1 tests feature 7, but X has 1 columns"),
    ("cycle 1 -> 2 -> 1", arrays([1, 2, 1], [1, 2, 1], [0, 0, 0], [0.5, 0.5, 0.5]), np.zeros((2, 1)),
     "the tree has a cycle through node 1"),
    ("self loop", arrays([1, 1], [1, 1], [0, 0], [0.5, 0.5]), np.zeros((1, 1)),
     "the tree has a cycle through node 1"),
]


@pytest.mark.parametrize("tree, x, message", [case[1:] for case in MALFORMED], ids=[c[0] for c in MALFORMED])
def test_malformed_trees_are_value_errors(tree, x, message):
    with pytest.raises(ValueError) as raised:
        apply(*tree, x)
    assert str(raised.value) == message


def test_cycle_is_reported_only_for_rows_that_follow_it():
    # Nodes 2 and 3 point at each other, but only rows going right at the root
    # reach them. Such a row moves 0 -> 2 -> 3 -> 2 -> 3: the fourth move (n = 4)
    # lands on node 3.
    tree = arrays([1, -1, 3, 2], [2, -1, 3, 2], [0, -1, 0, 0], [0.5, NAN, 0.5, 0.5])
    assert apply(*tree, np.array([[0.0], [0.25]])).tolist() == [1, 1]
    with pytest.raises(ValueError, match="^the tree has a cycle through node 3$"):
        apply(*tree, np.array([[0.0], [1.0]]))


@pytest.mark.parametrize("rows, first_cycling_row",
                         [(1, 0), (7, 5), (8, 0), (8, 7), (9, 8), (16, 5), (17, 16), (40, 15), (40, 39)])
def test_cycle_is_reported_for_the_first_row_that_follows_it(rows, first_cycling_row):
    # Rows are walked several at a time; the one reported is still the first
    # in row order, and the rows before it are walked normally.
    tree = arrays([1, -1, 3, 2], [2, -1, 3, 2], [0, -1, 0, 0], [0.5, NAN, 0.5, 0.5])
    x = np.zeros((rows, 1))
    x[first_cycling_row:, 0] = 1.0
    with pytest.raises(ValueError, match="^the tree has a cycle through node 3$"):
        apply(*tree, x)
    assert apply(*tree, x[:first_cycling_row]).tolist() == [1] * first_cycling_row


GOOD = dict(zip(["children_left", "children_right", "feature", "threshold"], STUMP), x=np.zeros((2, 1)))

# (argument, bad value) -> TypeError naming that argument.
BAD_ARGUMENTS = [
    ("children_left", np.array([1, -1, -1], dtype=np.int32)),
    ("children_left", np.array([1.0, -1.0, -1.0])),
    ("children_left", [1, -1, -1]),
    ("children_left", None),
    ("children_right", np.array([[2, -1, -1]], dtype=np.int64)),
    ("children_right", np.array([2, 1, 1], dtype=np.uint64)),
    ("feature", np.array([0, -1, -1], dtype=">i8")),
    ("feature", np.int64(0)),
    ("threshold", np.array([0.5, NAN, NAN], dtype=np.float32)),
    ("threshold", np.array([0.5, NAN, NAN], dtype=">f8")),
    ("threshold", np.array([[0.5, NAN, NAN]])),
    ("x", np.zeros(2)),
    ("x", np.zeros((2, 1, 1))),
    ("x", np.zeros((2, 1), dtype=np.float32)),
    ("x", np.zeros((2, 1), dtype=np.int64)),
    ("x", [[0.0], [1.0]]),
]


@pytest.mark.parametrize("name, value", BAD_ARGUMENTS,
                         ids=[f"{name}-{i}" for i, (name, _) in enumerate(BAD_ARGUMENTS)])
def test_wrong_types_dtypes_and_dimensions_are_type_errors(name, value):
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        apply(**{**GOOD, name: value})


def test_first_bad_argument_in_parameter_order_is_reported():
    with pytest.raises(TypeError, match="^argument 'feature': "):
        apply(**{**GOOD, "x": [0.0], "feature": [0]})
    # Types are checked before any value check.
    with pytest.raises(TypeError, match="^argument 'x': "):
        apply(*arrays([], [], [], []), np.zeros(3))


@pytest.mark.parametrize("call, message", [
    (lambda: apply(*STUMP), "apply() missing required argument 'x' (pos 5)"),
    (lambda: apply(), "apply() missing required argument 'children_left' (pos 1)"),
    (lambda: apply(*STUMP, GOOD["x"], GOOD["x"]), "apply() takes at most 5 positional arguments (6 given)"),
    (lambda: apply(*STUMP, GOOD["x"], x=GOOD["x"]), "apply() got multiple values for argument 'x'"),
    (lambda: apply(**GOOD, y=1), "apply() got an unexpected keyword argument 'y'"),
])
def test_argument_binding_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_views_with_any_layout_give_the_same_leaves():
    x = np.random.default_rng(7).choice([0.0, 1.0, NAN], size=(40, 2))
    expected = apply(*DEPTH2, x).tolist()
    reversed_copy = np.ascontiguousarray(x[::-1, ::-1])
    views = {
        "fortran order": np.asfortranarray(x),
        "every other row": np.repeat(x, 2, axis=0)[::2],
        "negative strides": reversed_copy[::-1, ::-1],
        "column slice": np.hstack([np.full((40, 1), 9.0), x, x])[:, 1:3],
    }
    for name, view in views.items():
        assert np.array_equal(view, x, equal_nan=True) and not view.flags.c_contiguous, name
        assert apply(*DEPTH2, view).tolist() == expected, name
    broadcast = np.broadcast_to(x[:1], (5, 2))
    assert apply(*DEPTH2, broadcast).tolist() == expected[:1] * 5
    # Strided and reversed tree arrays, too.
    strided = [np.repeat(a, 2)[::2] for a in DEPTH2]
    reversed_ = [a[::-1].copy()[::-1] for a in DEPTH2]
    assert apply(*strided, x).tolist() == expected
    assert apply(*reversed_, x).tolist() == expected


def unaligned(values, dtype):
    """A copy of `values` in a buffer that is not aligned for its dtype."""
    values = np.asarray(values, dtype=dtype)
    raw = bytearray(values.nbytes + 1)
    view = np.frombuffer(raw, dtype=dtype, offset=1, count=values.size).reshape(values.shape)
    view[...] = values
    assert not view.flags.aligned
    return view


def test_unaligned_buffers_are_read_correctly():
    x = np.array([[0.0, 1.0], [1.0, 1.0], [1.0, 0.0], [NAN, 0.0]])
    expected = apply(*DEPTH2, x).tolist()
    tree = [unaligned(a, a.dtype) for a in DEPTH2]
    assert apply(*tree, unaligned(x, np.float64)).tolist() == expected == [3, 6, 5, 5]


def test_read_only_arrays_are_accepted():
    tree = [a.copy() for a in STUMP]
    x = np.array([[0.0], [1.0]])
    for a in [*tree, x]:
        a.flags.writeable = False
    assert apply(*tree, x).tolist() == [1, 2]


@st.composite
def trees_and_rows(draw):
    """A random tree in a random node order, with unreachable nodes, and rows
    that hit its thresholds exactly and hold NaN."""
    seed = draw(st.integers(0, 2**32 - 1))
    rng = np.random.default_rng(seed)
    columns = draw(st.integers(1, 4))
    max_depth = draw(st.integers(0, 6))
    values = [0.0, 0.5, 1.0, -2.5, NAN]

    nodes = []  # (left, right, feature, threshold) with indices into nodes

    def grow(depth):
        index = len(nodes)
        nodes.append(None)
        if depth == max_depth or rng.random() < 0.3:
            nodes[index] = (-1, int(rng.integers(-5, 5)), int(rng.integers(-5, 5)), NAN)
        else:
            feature = int(rng.integers(columns))
            threshold = float(rng.choice(values))
            left = grow(depth + 1)
            right = grow(depth + 1)
            nodes[index] = (left, right, feature, threshold)
        return index

    grow(0)
    for _ in range(int(rng.integers(0, 3))):  # unreachable but valid leaves
        nodes.append((-1, -1, -1, NAN))
    # Any order with the root first.
    order = np.concatenate([[0], 1 + rng.permutation(len(nodes) - 1)])
    position = np.empty(len(nodes), dtype=np.int64)
    position[order] = np.arange(len(nodes))
    relabel = lambda child: child if child == -1 else int(position[child])  # noqa: E731
    left = [relabel(nodes[i][0]) for i in order]
    right = [nodes[i][1] if nodes[i][0] == -1 else relabel(nodes[i][1]) for i in order]
    feature = [nodes[i][2] for i in order]
    threshold = [nodes[i][3] for i in order]
    rows = draw(st.integers(0, 30))
    x = rng.choice(values, size=(rows, columns))
    return arrays(left, right, feature, threshold), x


@settings(max_examples=200, deadline=None)
@given(trees_and_rows())
def test_apply_matches_a_plain_python_walk(case):
    tree, x = case
    leaves = apply(*tree, x)
    assert leaves.tolist() == reference_walk(*tree, x).tolist()
    assert all(tree[0][leaf] == -1 for leaf in leaves)


def test_mutating_the_tree_arrays_from_another_thread_never_breaks_the_walk():
    # A full tree of depth 12; another thread scribbles out-of-range links and
    # features into the caller's arrays while apply runs without the lock. The
    # walk reads its own checked copy: every call either returns leaves of the
    # tree it checked or refuses the tree it saw, and never reads out of bounds.
    depth = 12
    n = 2 ** (depth + 1) - 1
    index = np.arange(n)
    split = index < 2**depth - 1
    left = np.where(split, 2 * index + 1, -1).astype(np.int64)
    right = np.where(split, 2 * index + 2, -1).astype(np.int64)
    feature = np.where(split, index % 3, -1).astype(np.int64)
    threshold = np.where(split, 0.5, NAN)
    x = np.random.default_rng(1).random((20000, 3))
    pristine = (left.copy(), right.copy(), feature.copy(), threshold.copy())
    expected = apply(*pristine, x)

    stop = threading.Event()

    def scribble():
        rng = np.random.default_rng(2)
        while not stop.is_set():
            at = rng.integers(0, n, size=64)
            left[at] = rng.integers(-(2**62), 2**62, size=64)
            right[at] = rng.integers(-(2**62), 2**62, size=64)
            feature[at] = rng.integers(-(2**62), 2**62, size=64)
            threshold[at] = rng.random(64)
            left[:], right[:], feature[:], threshold[:] = pristine

    writer = threading.Thread(target=scribble)
    writer.start()
    try:
        outcomes = set()
        for _ in range(60):
            try:
                leaves = apply(left, right, feature, threshold, x)
            except ValueError:
                outcomes.add("refused")
                continue
            assert leaves.min() >= 0 and leaves.max() < n
            outcomes.add("walked")
        assert outcomes
    finally:
        stop.set()
        writer.join()
    assert np.array_equal(apply(left, right, feature, threshold, x), expected)


def test_the_walk_runs_without_the_interpreter_lock():
    # A chain of splits that every row follows to the bottom makes a walk long
    # enough to see: while it runs on another thread, this thread must keep
    # running. Holding the lock for the walk would stall it for the whole walk.
    depth = 400
    n = 2 * depth + 1
    left = np.full(n, -1, dtype=np.int64)
    right = np.full(n, -1, dtype=np.int64)
    left[:depth] = np.arange(1, depth + 1)
    right[:depth] = np.arange(depth + 1, n)
    feature = np.where(left != -1, 0, -1).astype(np.int64)
    threshold = np.where(left != -1, 2.0, NAN)
    x = np.zeros((100_000, 1))

    start = time.perf_counter()
    apply(left, right, feature, threshold, x)
    alone = time.perf_counter() - start
    while alone < 0.2:  # a fast machine needs more rows to make the stall visible
        x = np.zeros((2 * len(x), 1))
        start = time.perf_counter()
        apply(left, right, feature, threshold, x)
        alone = time.perf_counter() - start

    walker = threading.Thread(target=apply, args=(left, right, feature, threshold, x))
    longest_gap = 0.0
    last = time.perf_counter()
    walker.start()  # returns only once this thread has the lock again
    while walker.is_alive():
        now = time.perf_counter()
        longest_gap = max(longest_gap, now - last)
        last = now
    walker.join()
    assert longest_gap < alone / 2
