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


def anytime_reports(model, x, y, error_type, final_statuses):
    """`fit_anytime`, checking what the callback receives: errors of
    `error_type` falling strictly, float times that never go back,
    "budget_exhausted" for every report but the last, whose status is one
    of `final_statuses(model)` (asked after the fit) and whose error is the
    fit's. Returns the (error, seconds, status) reports."""
    reports = []
    model.fit_anytime(x, y, lambda *report: reports.append(report))
    assert reports, "the first pass is always reported"
    for error, seconds, status in reports:
        assert type(error) is error_type and type(seconds) is float and type(status) is str
    errors = [error for error, _, _ in reports]
    assert all(a > b for a, b in zip(errors, errors[1:])), f"errors not falling: {errors}"
    times = [seconds for _, seconds, _ in reports]
    assert 0.0 <= times[0] and times == sorted(times), f"times: {times}"
    statuses = [status for _, _, status in reports]
    assert set(statuses[:-1]) <= {"budget_exhausted"}, f"statuses: {statuses}"
    assert statuses[-1] in final_statuses(model), f"statuses: {statuses}, final {model.status}"
    assert errors[-1] == model.error, "the last report is the fit's error"
    return reports


def anytime(model, x, y):
    """RawDL85's `fit_anytime`: float errors; a pass that a rule cut reports
    "budget_exhausted", the last one may report "optimal"."""
    return anytime_reports(model, x, y, float, lambda _: ("budget_exhausted", "optimal"))


# ------------------------------------------------- continuous-feature trees

CONTINUOUS_DTYPES = {"children_left": np.int64, "children_right": np.int64, "feature": np.int64,
                     "threshold": np.float64, "value": np.int64, "error": np.int64}


def optimal_continuous_error(x, y, depth, min_sup=1):
    """The least misclassification of any tree of at most `depth` splits per
    path over continuous features, each split cutting a node's rows between
    two of its distinct values of one feature (rows at or below the lower
    value go left) and keeping at least `min_sup` rows on both sides.
    Exact equality stands for equal rank: meant for data whose distinct
    values are far apart. Searched exhaustively, memoised by row set."""
    n_rows = len(y)
    n_classes = int(y.max()) + 1
    # for each feature, the rows at or below each of its distinct values
    cuts = []
    for column in np.asarray(x).T:
        cuts.append([sum(1 << r for r in np.flatnonzero(column <= value).tolist())
                     for value in np.unique(column)[:-1]])
    labels = np.asarray(y)
    best = {}

    def leaf(rows):
        return leaf_error(labels[mask_rows(rows)], n_classes)

    def search(rows, d):
        key = (rows, d)
        if key in best:
            return best[key]
        value = leaf(rows)
        if d > 0 and value != 0:
            for feature_cuts in cuts:
                for below in feature_cuts:
                    left, right = rows & below, rows & ~below
                    if left.bit_count() >= max(min_sup, 1) and right.bit_count() >= max(min_sup, 1):
                        value = min(value, search(left, d - 1) + search(right, d - 1))
        best[key] = value
        return value

    return search((1 << n_rows) - 1, depth)


def route_continuous(arrays, x):
    """The training rows that reach each node of an exported
    continuous-feature tree, walked from the root, and each reached node's
    depth; checks the shape of every reached node on the way."""
    left, right = arrays["children_left"], arrays["children_right"]
    feature, threshold = arrays["feature"], arrays["threshold"]
    n_nodes = len(left)
    reach = {0: np.arange(x.shape[0])}
    depth = {0: 0}
    stack = [0]
    while stack:
        node = stack.pop()
        if left[node] == -1:
            assert right[node] == -1 and feature[node] == -1 and np.isnan(threshold[node]), f"leaf {node}"
            continue
        assert node < left[node] < n_nodes and node < right[node] < n_nodes, f"split {node}: children"
        assert left[node] != right[node], f"split {node}: one child twice"
        assert 0 <= feature[node] < x.shape[1] and np.isfinite(threshold[node]), f"split {node}: test"
        rows = reach[node]
        goes_left = x[rows, feature[node]] <= threshold[node]
        for child, part in ((left[node], rows[goes_left]), (right[node], rows[~goes_left])):
            assert child not in reach, f"node {child} reached twice"
            reach[child], depth[child] = part, depth[node] + 1
            stack.append(child)
    return reach, depth


def check_continuous_tree(model, x, y, max_depth, min_sup):
    """The exported tree is one tree of the arena's nodes: every reached
    leaf's error is the number of its training rows outside its label, every
    reached split's error the sum of its children's, the root's error the
    model's; splits keep the depth and support limits, and `apply` with the
    arrays sends every row to the leaf the walk found. Returns the arrays."""
    arrays = model.tree_arrays()
    assert list(arrays) == KEYS
    n_nodes = len(arrays["children_left"])
    assert n_nodes >= 1
    for key, dtype in CONTINUOUS_DTYPES.items():
        assert arrays[key].dtype == dtype and arrays[key].shape == (n_nodes,), key
    reach, depth = route_continuous(arrays, x)
    left, right = arrays["children_left"], arrays["children_right"]
    value, error = arrays["value"], arrays["error"]
    for node, rows in reach.items():
        if left[node] == -1:
            assert value[node] >= 0, f"leaf {node} has no label"
            wrong = int(np.count_nonzero(y[rows] != value[node]))
            assert error[node] == wrong, f"leaf {node}: error {error[node]}, its rows give {wrong}"
        else:
            assert depth[node] < max_depth, f"split {node} below the depth limit"
            assert error[node] == error[left[node]] + error[right[node]], f"split {node}: error"
            for child in (left[node], right[node]):
                assert len(reach[child]) >= max(min_sup, 1), f"child {child} under min_sup"
    assert model.error == error[0] == model.statistics["error"]
    leaves = np.empty(x.shape[0], dtype=np.int64)
    for node, rows in reach.items():
        if left[node] == -1:
            leaves[rows] = node
    np.testing.assert_array_equal(apply_arrays(arrays, x), leaves)
    return arrays


def continuous_anytime(model, x, y):
    """`RawConTree.fit_anytime`: int errors; every pass that another pass
    follows reports "budget_exhausted", the last one the fit's final status
    when it found the final tree."""
    return anytime_reports(model, x, y, int, lambda fitted: ("budget_exhausted", fitted.status))
