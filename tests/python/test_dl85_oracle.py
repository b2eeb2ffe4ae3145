"""`RawDL85` against an exhaustive search on small random 0/1 data: under
every combination of its accelerations, heuristics and relaxable rules (each
rule allowed to relax until the search is exhaustive), with the native
misclassification count and with Python error functions on class counts and
on row indices, the error must be the brute-force optimum, and the exported
tree, routed over the training rows, must reproduce every node's error and
every leaf's prediction within the depth and support limits. A refit of the
same object on the same data must keep the optimum. Rules whose relaxation
steps never raise their bound must still end the passes with the optimum."""
import math
import types

import numpy as np
import pytest

from fixtures import explained
from oracle import anytime, bit_columns, check_tree, mask_rows, misclassification, optimal_cost
from vellic._native import quorra

RawDL85 = quorra.RawDL85

INF = float("inf")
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
        copy, source = rng.choice(m, size=2, replace=False)
        x[:, copy] = x[:, source]  # a repeated column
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


# ------------------------------------------------------------------ fits

def fit_and_check(x, y, settings, cost, leaf_of_rows, methods=("fit", "fit"), note=""):
    """Fits, compares with the brute force and checks the tree; then fits the
    same object on the same data again, which continues its search, and
    checks again. `methods` names the two calls; `note` goes with the case
    into the message of a failed check."""
    with explained(f"{note}{methods} {context(x, y, settings)}"):
        optimum = optimal_cost(bit_columns(x), x.shape[0], cost, settings["max_depth"], settings["min_sup"])
        model = RawDL85(**settings)
        for attempt, method in zip(("first", "second"), methods):
            if method == "fit":
                model.fit(x, y)
            else:
                anytime(model, x, y)
            assert model.status == "optimal", f"{attempt} {method}"
            assert model.error == optimum, f"{attempt} {method}: error {model.error}, brute force {optimum}"
            check_tree(model, x, leaf_of_rows, settings["max_depth"], settings["min_sup"])


def random_methods(rng):
    return tuple(str(method) for method in rng.choice(["fit", "fit_anytime"], size=2))


def context(x, y, settings):
    return f"x={x.astype(int).tolist()} y={None if y is None else y.tolist()} settings={describe(settings)}"


# ------------------------------------------------------------------ tests

def native_problem(rng):
    """Labelled data scored by the native misclassification count."""
    x, y = random_data(rng)
    masks = class_masks(y)

    def cost(mask):
        return mask.bit_count() - max((mask & c).bit_count() for c in masks)

    def leaf(rows):
        return misclassification(np.bincount(y[rows], minlength=len(masks)).tolist())

    return x, y, {}, cost, leaf, ""


def class_counts_problem(rng):
    """Labelled data scored by a Python error function on class counts;
    exercised through the depth-2 solver too, whenever fast_d2 is set."""
    x, y = random_data(rng)
    masks = class_masks(y)

    def cost(mask):
        return weighted_misclassification([(mask & c).bit_count() for c in masks])[0]

    def leaf(rows):
        return weighted_misclassification(np.bincount(y[rows], minlength=len(masks)).tolist())

    return x, y, {"error_function": weighted_misclassification}, cost, leaf, ""


def row_indices_problem(rng):
    """Unlabelled data clustered by a Python error function on row indices."""
    x, _ = random_data(rng, labelled=False)
    targets = rng.integers(0, 3, size=x.shape[0]).tolist()
    error = absolute_deviation(targets)

    def cost(mask):
        return error(mask_rows(mask))[0]

    def leaf(rows):
        return error([int(r) for r in rows])

    extra = {"error_function": error, "error_function_input": "indices"}
    return x, None, extra, cost, leaf, f"targets={targets}\n"


# kind: (problem, seed base, seeds, cases per seed)
KINDS = {
    "native": (native_problem, 100, 4, 250),
    "class_counts": (class_counts_problem, 200, 2, 150),
    "row_indices": (row_indices_problem, 300, 2, 150),
}


@pytest.mark.parametrize("kind, seed", [(kind, seed) for kind, (_, _, seeds, _) in KINDS.items()
                                        for seed in range(seeds)])
def test_the_error_is_the_brute_force_optimum(kind, seed):
    problem, base, _, cases = KINDS[kind]
    rng = np.random.default_rng(base + seed)
    for _ in range(cases):
        # drawn in this order: the problem's data, the settings, the calls
        x, y, extra, cost, leaf, note = problem(rng)
        settings = random_settings(rng)
        settings.update(extra)
        methods = random_methods(rng)
        fit_and_check(x, y, settings, cost, leaf, methods, note)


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
        with explained(context(x, y, settings)):
            assert by_rows.error == native.error
            check_tree(by_rows, x, error, settings["max_depth"], settings["min_sup"])


# ------------------------------------------------------------------ stuck relaxations

def count_rule(strategy, base):
    def make(rng):
        return spec(initial_value=int(rng.integers(0, 3)), limit=None, step_strategy=strategy, base=base)
    return make


def gain_rule(strategy, base, epsilon=0.1):
    def make(rng):
        return spec(min_gain=float(rng.choice([0.0, 0.01, 0.1])), epsilon=epsilon, limit=INF,
                    step_strategy=strategy, base=base)
    return make


def purity_rule(epsilon, min_purity=None):
    def make(rng):
        low = float(rng.choice([0.5, 0.8, 0.95])) if min_purity is None else min_purity
        return spec(min_purity=low, epsilon=epsilon)
    return make


# Relaxations whose steps never raise the bound, by rule: (name, record maker).
STUCK = {
    "discrepancy": [("monotonic 0", count_rule("monotonic", 0)), ("exponential 0", count_rule("exponential", 0)),
                    ("exponential 1", count_rule("exponential", 1))],
    "topk": [("monotonic 0", count_rule("monotonic", 0)), ("exponential 0", count_rule("exponential", 0)),
             ("exponential 1", count_rule("exponential", 1))],
    # the search replaces a scale of 0 by the first pass's smallest positive
    # score gap when it met one (see random_rules for why the steps are
    # geometric); otherwise the scale stays 0
    "gain": [("monotonic 0", gain_rule("monotonic", 0)), ("exponential 0", gain_rule("exponential", 0)),
             ("exponential 1", gain_rule("exponential", 1)), ("scale 0", gain_rule("exponential", 2, 0.0))],
    "purity": [("epsilon 0", purity_rule(0.0)), ("negative epsilon", purity_rule(-0.25)),
               ("tiny epsilon", purity_rule(1e-300)), ("NaN epsilon", purity_rule(math.nan)),
               ("min_purity -inf", purity_rule(0.25, -INF))],
}
RULES = list(STUCK)


def settings_without_rules(rng):
    settings = random_settings(rng)
    for rule in RULES:
        settings.pop(rule, None)
    return settings


def let_the_gain_rule_cut(settings, rng):
    """Score gaps exist only where every node sorts its candidates by a real
    heuristic; elsewhere the gain rule cuts nothing."""
    settings["always_sort"] = True
    settings["heuristic"] = str(rng.choice(["gini", "information_gain", "weighted_entropy"]))


STUCK_ALONE = [(rule, name, make) for rule, cases in STUCK.items() for name, make in cases]


@pytest.mark.parametrize("case", range(len(STUCK_ALONE)),
                         ids=[f"{rule} {name}" for rule, name, _ in STUCK_ALONE])
def test_a_stuck_relaxation_alone_still_ends_with_the_optimum(case):
    rule, _, make = STUCK_ALONE[case]
    rng = np.random.default_rng(500 + case)
    for _ in range(100):
        x, y, extra, cost, leaf, note = native_problem(rng)
        settings = settings_without_rules(rng)
        settings[rule] = make(rng)
        if rule == "gain":
            let_the_gain_rule_cut(settings, rng)
        fit_and_check(x, y, settings, cost, leaf, random_methods(rng), note)


@pytest.mark.parametrize("kind", KINDS)
def test_stuck_relaxations_together_still_end_with_the_optimum(kind):
    problem, base, _, _ = KINDS[kind]
    rng = np.random.default_rng(base + 600)
    for _ in range(150):
        x, y, extra, cost, leaf, note = problem(rng)
        settings = settings_without_rules(rng)
        for rule in RULES:
            _, make = STUCK[rule][int(rng.integers(len(STUCK[rule])))]
            settings[rule] = make(rng)
        if rng.random() < 0.5:
            let_the_gain_rule_cut(settings, rng)
        settings.update(extra)
        fit_and_check(x, y, settings, cost, leaf, random_methods(rng), note)


def test_a_discrepancy_bound_stuck_at_0_still_finds_the_zero_error_tree():
    # every tree of error 0 needs a path of discrepancy above 0
    x = np.array([[1, 0, 1], [1, 1, 1], [0, 0, 1], [1, 0, 0]], dtype=np.float64)
    y = np.array([0, 0, 0, 1], dtype=np.int64)
    for method in ("fit", "fit_anytime"):
        model = RawDL85(max_depth=2, fast_d2=False,
                        discrepancy=spec(initial_value=0, limit=None, step_strategy="monotonic", base=0))
        if method == "fit":
            model.fit(x, y)
        else:
            reports = anytime(model, x, y)
            assert reports[-1][2] == "optimal"
        assert (model.error, model.status) == (0.0, "optimal"), method
        check_tree(model, x, lambda rows: misclassification(np.bincount(y[rows], minlength=2).tolist()), 2, 1)
