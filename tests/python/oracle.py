"""Plain reference computations for the search tests: the brute-force optimal
cost of bounded-depth trees over 0/1 features (misclassification or any
leaf cost), the leaf errors of a tree recomputed from the rows that reach
each leaf, the walk of an exported tree with the checks every search's
tree must pass, and the checks of what `fit_anytime` reports."""
import numpy as np

from fixtures import KEYS
from vellic._native.tree import apply


def leaf_error(y, n_classes):
    """Rows of `y` outside its most frequent class."""
    if len(y) == 0:
        return 0
    return len(y) - int(np.bincount(y, minlength=n_classes).max())


def optimal_error(x, y, depth, min_sup=1):
    """The least misclassification of any tree of at most `depth` splits per
    path whose every split keeps at least `min_sup` rows on both sides."""
    n_classes = int(y.max()) + 1
    return optimal_cost(bit_columns(x), len(y), lambda rows: leaf_error(y[mask_rows(rows)], n_classes),
                        depth, min_sup)


def reached_leaf_errors(arrays, leaves, y):
    """For each leaf that some row reaches: the rows there whose label is not
    the leaf's value."""
    errors = {}
    for leaf in np.unique(leaves):
        labels = y[leaves == leaf]
        errors[int(leaf)] = int(np.count_nonzero(labels != arrays["value"][leaf]))
    return errors


def bit_columns(x):
    """Each column of a 0/1 matrix as an int whose bit r is row r's value."""
    return [sum(1 << int(r) for r in np.flatnonzero(column == 1)) for column in np.asarray(x).T]


def mask_rows(mask):
    """The row indices of a bitmask, ascending."""
    rows = []
    while mask:
        low = mask & -mask
        rows.append(low.bit_length() - 1)
        mask ^= low
    return rows


def optimal_cost(columns, n_rows, cost, depth, min_sup=1):
    """The least sum of leaf costs of any tree of at most `depth` splits per
    path whose every split keeps at least `min_sup` rows on both sides.
    `columns` come from `bit_columns`; `cost(mask)` scores a leaf holding the
    rows of the bitmask and must not be negative. Searched exhaustively,
    memoised by row set."""
    everything = (1 << n_rows) - 1
    leaf = {}
    best = {}

    def leaf_cost(rows):
        if rows not in leaf:
            leaf[rows] = cost(rows)
        return leaf[rows]

    def search(rows, d):
        key = (rows, d)
        if key in best:
            return best[key]
        value = leaf_cost(rows)
        if d > 0 and value != 0:
            for column in columns:
                ones = rows & column
                zeros = rows & ~column
                if ones.bit_count() >= min_sup and zeros.bit_count() >= min_sup:
                    value = min(value, search(zeros, d - 1) + search(ones, d - 1))
        best[key] = value
        return value

    return search(everything, depth)


def misclassification(counts):
    """The native error as a Python error function: rows outside the
    largest class, predicting the last of equally large classes."""
    if not counts:
        return 0.0, 0.0
    best = max(range(len(counts)), key=lambda c: (counts[c], c))
    return float(sum(counts) - counts[best]), float(best)


def apply_arrays(arrays, x):
    """The module's own walk of the rows of `x` through an exported tree."""
    return apply(arrays["children_left"], arrays["children_right"], arrays["feature"],
                 arrays["threshold"], x)


def route(arrays, x):
    """The training rows that reach each written node, found by walking the
    arrays from the root, and each node's depth; also checks that the arrays
    are one pre-order tree of 0/1 splits reaching every position once."""
    left, right = arrays["children_left"], arrays["children_right"]
    feature, threshold = arrays["feature"], arrays["threshold"]
    n_nodes = len(left)
    reach = {0: np.arange(x.shape[0])}
    depth = {0: 0}
    order = []
    stack = [0]
    while stack:
        node = stack.pop()
        order.append(node)
        if left[node] == -1:
            assert right[node] == -1 and feature[node] == -1 and np.isnan(threshold[node])
            continue
        assert left[node] == node + 1, "a split's left child follows it"
        assert node < right[node] < n_nodes
        assert 0 <= feature[node] < x.shape[1] and threshold[node] == 0.5
        rows = reach[node]
        goes_left = x[rows, feature[node]] <= threshold[node]
        reach[left[node]], reach[right[node]] = rows[goes_left], rows[~goes_left]
        depth[left[node]] = depth[right[node]] = depth[node] + 1
        stack += [right[node], left[node]]
    assert order == list(range(n_nodes)), "pre-order, every node written once"
    return reach, depth


def check_tree(model, x, leaf_of_rows, max_depth, min_sup):
    """The exported tree reproduces every node's error and every leaf's value
    from the training rows, and keeps the depth and support limits.
    `leaf_of_rows(rows)` is the (error, value) of a leaf over those rows."""
    arrays = model.tree_arrays()
    assert list(arrays) == KEYS
    assert len(arrays["error"]) >= 1
    reach, depth = route(arrays, x)
    left, right = arrays["children_left"], arrays["children_right"]
    for node in range(len(left)):
        error = arrays["error"][node]
        if left[node] == -1:
            expected_error, expected_value = leaf_of_rows(reach[node])
            assert not np.isnan(arrays["value"][node]), f"leaf {node} has no value"
            assert error == expected_error, f"leaf {node}: error {error}, rows give {expected_error}"
            assert arrays["value"][node] == expected_value, f"leaf {node}: value"
        else:
            assert depth[node] < max_depth, f"split {node} below the depth limit"
            assert error == arrays["error"][left[node]] + arrays["error"][right[node]], f"split {node}"
            for child in (left[node], right[node]):
                assert len(reach[child]) >= min_sup, f"child {child} under min_sup"
    assert model.error == arrays["error"][0]
    leaves = np.flatnonzero(left == -1)
    assert sum(arrays["error"][leaves]) == model.error, "leaf errors sum to the root"
    # the module's own walk sends every row to the same leaf
    mine = np.empty(x.shape[0], dtype=np.int64)
    for leaf in leaves:
        mine[reach[leaf]] = leaf
    np.testing.assert_array_equal(apply_arrays(arrays, x), mine)


def anytime(model, x, y):
    """`fit_anytime`, checking what the callback receives: strictly falling
    errors, growing times, and "budget_exhausted" for every pass that a rule
    cut (all but possibly the last reported one), the last report being the
    fit's error. Returns the (error, seconds, status) reports."""
    reports = []
    model.fit_anytime(x, y, lambda *report: reports.append(report))
    assert reports, "the first pass is always reported"
    for error, seconds, status in reports:
        assert type(error) is float and type(seconds) is float and type(status) is str
    errors = [error for error, _, _ in reports]
    assert all(a > b for a, b in zip(errors, errors[1:])), f"errors not falling: {errors}"
    times = [seconds for _, seconds, _ in reports]
    assert 0.0 <= times[0] and times == sorted(times), f"times: {times}"
    statuses = [status for _, _, status in reports]
    assert set(statuses[:-1]) <= {"budget_exhausted"}, f"statuses: {statuses}"
    assert statuses[-1] in ("budget_exhausted", "optimal"), f"statuses: {statuses}"
    assert errors[-1] == model.error, "the last report is the fit's error"
    return reports
