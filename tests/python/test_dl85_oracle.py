"""`RawDL85` against an exhaustive search on small random 0/1 data: under
every combination of its accelerations, heuristics and relaxable rules (each
rule allowed to relax until the search is exhaustive), with the native
misclassification count and with Python error functions on class counts and
on row indices, the error must be the brute-force optimum, and the exported
tree, routed over the training rows, must reproduce every node's error and
every leaf's prediction within the depth and support limits. A refit of the
same object on the same data must keep the optimum."""
import types

import numpy as np
import pytest

from oracle import bit_columns, mask_rows, optimal_cost
from vellic._native import quorra
from vellic._native.tree import apply

RawDL85 = quorra.RawDL85

INF = float("inf")
KEYS = ["children_left", "children_right", "feature", "threshold", "value", "error"]
# A safety net only: every case here takes milliseconds; a search that never
# ends its passes shows up as a wrong status instead of a hung run.
TIME_LIMIT = 20.0
STRATEGIES = [("monotonic", 1), ("monotonic", 2), ("monotonic", 3), ("exponential", 2),
              ("exponential", 3), ("luby", 1), ("luby", 2)]


# ------------------------------------------------------------------ data

def random_data(rng, labelled=True):
    n = int(rng.integers(1, 31))
    m = int(rng.integers(1, 8))
    density = rng.uniform(0.15, 0.85)
    x = (rng.random((n, m)) < density).astype(np.float64)
    if rng.random() < 0.3 and m > 1:
        x[:, int(rng.integers(m))] = x[:, int(rng.integers(m))]  # a repeated column
    if not labelled:
        return x, None
    k = int(rng.integers(2, 5))
    y = rng.integers(0, k, size=n)
    if rng.random() < 0.6:
        # labels that follow a few features, with noise: trees worth finding
        a, b = rng.integers(0, m, size=2)
        rule = (x[:, a].astype(np.int64) * 2 + x[:, b].astype(np.int64)) % k
        keep = rng.random(n) < 0.75
        y = np.where(keep, rule, y)
    # every class present, as the conversion requires
    return x, np.unique(y, return_inverse=True)[1].astype(np.int64).reshape(-1)


def class_masks(y):
    return [sum(1 << int(r) for r in np.flatnonzero(y == c)) for c in range(int(y.max()) + 1)]


# ------------------------------------------------------------------ settings

def spec(**fields):
    return types.SimpleNamespace(**fields)


def random_rules(rng):
    """A random set of relaxable rules, each free to relax until it cuts
    nothing (limit None, or an infinite gain limit)."""
    rules = {}
    if rng.random() < 0.35:
        strategy, base = STRATEGIES[int(rng.integers(len(STRATEGIES)))]
        rules["discrepancy"] = spec(initial_value=int(rng.integers(0, 3)), limit=None,
                                    step_strategy=strategy, base=base)
    if rng.random() < 0.3:
        # The gain rule's steps are multiples of the smallest score gap of the
        # first pass, which can be a rounding difference (2.2e-16) between two
        # equal information gains; only geometric steps then reach a real gap
        # within a few dozen passes (linear ones would need ~1e15).
        strategy, base = "exponential", int(rng.integers(2, 5))
        rules["gain"] = spec(min_gain=float(rng.choice([0.0, 0.01, 0.1])),
                             epsilon=float(rng.choice([0.01, 0.1, 0.5])), limit=INF,
                             step_strategy=strategy, base=base)
    if rng.random() < 0.3:
        strategy, base = STRATEGIES[int(rng.integers(len(STRATEGIES)))]
        rules["topk"] = spec(initial_value=int(rng.integers(0, 3)), limit=None,
                             step_strategy=strategy, base=base)
    if rng.random() < 0.25:
        rules["purity"] = spec(min_purity=float(rng.choice([0.5, 0.8, 0.95])),
                               epsilon=float(rng.choice([0.1, 0.25])))
    return rules


def random_settings(rng):
    settings = {
        "max_depth": int(rng.integers(0, 4)),
        "min_sup": int(rng.integers(0, 4)),
        "fast_d2": bool(rng.random() < 0.6),
        "similarity_lb": bool(rng.random() < 0.6),
        "dynamic_branching": bool(rng.random() < 0.6),
        "always_sort": bool(rng.random() < 0.6),
        "heuristic": str(rng.choice(["none", "gini", "information_gain", "weighted_entropy"])),
        "time_limit": TIME_LIMIT,
    }
    settings.update(random_rules(rng))
    return settings


def describe(settings):
    return {key: (vars(value) if isinstance(value, types.SimpleNamespace) else value)
            for key, value in settings.items() if key != "error_function"}


# ------------------------------------------------------------------ leaves

def misclassification(counts):
    """The native error, written out: rows outside the largest class; among
    equal largest classes the last one is predicted."""
    if not counts:
        return 0.0, 0.0
    best = 0
    for c, count in enumerate(counts):
        if count >= counts[best]:
            best = c
    return float(sum(counts) - counts[best]), float(best)


WEIGHTS = [1.0, 0.5, 0.25, 0.75]


def weighted_misclassification(counts):
    """Cost-sensitive error on class counts: predicting c costs the weights of
    the rows of the other classes. Every weight is at most 1, so one row
    fewer lowers an optimum by at most 1, as the similarity bound assumes;
    quarters keep every sum exact."""
    costs = [sum(WEIGHTS[k] * n for k, n in enumerate(counts) if k != c) for c in range(len(counts))]
    if not costs:
        return 0.0, 0.0
    best = min(range(len(costs)), key=costs.__getitem__)
    return costs[best], float(best)


def absolute_deviation(targets):
    """A clustering error on row indices: half the absolute deviation of the
    rows' targets (0, 1 or 2) from their median, which is the leaf's value.
    Halves keep every sum exact, and a row costs at most 1."""
    def error(rows):
        if not rows:
            return 0.0, 0.0
        if len(set(rows)) != len(rows) or not all(0 <= r < len(targets) for r in rows):
            raise AssertionError(f"row indices out of range or repeated: {rows}")
        values = sorted(targets[r] for r in rows)
        median = values[(len(values) - 1) // 2]
        return sum(abs(v - median) for v in values) / 2.0, float(median)
    return error


# ------------------------------------------------------------------ tree checks

def route(arrays, x):
    """The training rows that reach each written node, found by walking the
    arrays from the root; also checks that the arrays are one pre-order tree
    reaching every position exactly once."""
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
    applied = apply(arrays["children_left"], arrays["children_right"], arrays["feature"],
                    arrays["threshold"], x)
    mine = np.empty(x.shape[0], dtype=np.int64)
    for leaf in leaves:
        mine[reach[leaf]] = leaf
    np.testing.assert_array_equal(applied, mine)


def anytime(model, x, y):
    """`fit_anytime`, checking what the callback receives: strictly falling
    errors, growing times, and "budget_exhausted" for every pass that a rule
    cut (all but possibly the last reported one). Returns the last error."""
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
    return errors[-1]


def fit_and_check(x, y, settings, cost, leaf_of_rows, methods=("fit", "fit")):
    """Fits, compares with the brute force and checks the tree; then fits the
    same object on the same data again, which continues its search, and
    checks again. `methods` names the two calls."""
    optimum = optimal_cost(bit_columns(x), x.shape[0], cost, settings["max_depth"], settings["min_sup"])
    model = RawDL85(**settings)
    for attempt, method in zip(("first", "second"), methods):
        if method == "fit":
            model.fit(x, y)
        else:
            assert anytime(model, x, y) == model.error, f"{attempt} {method}: last report"
        assert model.status == "optimal", f"{attempt} {method}"
        assert model.error == optimum, f"{attempt} {method}: error {model.error}, brute force {optimum}"
        check_tree(model, x, leaf_of_rows, settings["max_depth"], settings["min_sup"])


def random_methods(rng):
    return tuple(str(method) for method in rng.choice(["fit", "fit_anytime"], size=2))


def context(x, y, settings):
    return f"x={x.astype(int).tolist()} y={None if y is None else y.tolist()} settings={describe(settings)}"


# ------------------------------------------------------------------ tests

@pytest.mark.parametrize("seed", range(4))
def test_native_error_is_the_brute_force_optimum(seed):
    rng = np.random.default_rng(100 + seed)
    for _ in range(250):
        x, y = random_data(rng)
        settings = random_settings(rng)
        methods = random_methods(rng)
        masks = class_masks(y)

        def cost(mask):
            return mask.bit_count() - max((mask & c).bit_count() for c in masks)

        def leaf(rows):
            return misclassification(np.bincount(y[rows], minlength=len(masks)).tolist())

        try:
            fit_and_check(x, y, settings, cost, leaf, methods)
        except AssertionError as failure:
            raise AssertionError(f"{failure}\n{methods} {context(x, y, settings)}") from None


@pytest.mark.parametrize("seed", range(2))
def test_python_error_on_class_counts_is_the_brute_force_optimum(seed):
    # exercised through the depth-2 solver too, whenever fast_d2 is set
    rng = np.random.default_rng(200 + seed)
    for _ in range(150):
        x, y = random_data(rng)
        settings = random_settings(rng)
        settings["error_function"] = weighted_misclassification
        methods = random_methods(rng)
        masks = class_masks(y)

        def cost(mask):
            return weighted_misclassification([(mask & c).bit_count() for c in masks])[0]

        def leaf(rows):
            return weighted_misclassification(np.bincount(y[rows], minlength=len(masks)).tolist())

        try:
            fit_and_check(x, y, settings, cost, leaf, methods)
        except AssertionError as failure:
            raise AssertionError(f"{failure}\n{methods} {context(x, y, settings)}") from None


@pytest.mark.parametrize("seed", range(2))
def test_clustering_on_row_indices_is_the_brute_force_optimum(seed):
    rng = np.random.default_rng(300 + seed)
    for _ in range(150):
        x, _ = random_data(rng, labelled=False)
        targets = rng.integers(0, 3, size=x.shape[0]).tolist()
        error = absolute_deviation(targets)
        settings = random_settings(rng)
        settings.update(error_function=error, error_function_input="indices")
        methods = random_methods(rng)

        def cost(mask):
            return error(mask_rows(mask))[0]

        def leaf(rows):
            return error([int(r) for r in rows])

        try:
            fit_and_check(x, None, settings, cost, leaf, methods)
        except AssertionError as failure:
            raise AssertionError(f"{failure}\ntargets={targets}\n{methods} {context(x, None, settings)}") from None


def test_misclassification_from_row_indices_matches_the_native_search():
    # The same error computed two ways: natively from class counts, and by
    # Python from the row indices, which takes the general loop everywhere.
    rng = np.random.default_rng(400)
    for _ in range(150):
        x, y = random_data(rng)
        settings = random_settings(rng)
        k = int(y.max()) + 1

        def error(rows):
            return misclassification(np.bincount(y[rows], minlength=k).tolist())

        native = RawDL85(**settings)
        native.fit(x, y)
        by_rows = RawDL85(**settings, error_function=error, error_function_input="indices")
        by_rows.fit(x, y)
        assert by_rows.error == native.error, context(x, y, settings)
        try:
            check_tree(by_rows, x, error, settings["max_depth"], settings["min_sup"])
        except AssertionError as failure:
            raise AssertionError(f"{failure}\n{context(x, y, settings)}") from None
