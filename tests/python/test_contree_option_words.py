"""Each option word of RawConTree reaches its own strategy, shown by what a
user can see: which candidate a split selection tries first (a perfect cut
tried first ends the search after its one pair, two child expansions in
`general_solver_calls`), whether the seed matters, and the passes a budget
schedule runs (the errors `fit_anytime` reports)."""
import numpy as np
import pytest

from vellic._native.contree import RawConTree

# One feature, 16 distinct values, depth 1: the candidates are the 15 cuts.
X_LINE = np.ascontiguousarray(np.arange(16.0).reshape(-1, 1))
PERFECT_AT = {
    "lowest": np.array([0] + [1] * 15, dtype=np.int64),
    "middle": np.array([0] * 8 + [1] * 8, dtype=np.int64),
}
SEEDS = range(10)


def calls(word, labels, seed):
    model = RawConTree(max_depth=1, split_selection=word, random_state=seed)
    model.fit(X_LINE, labels)
    assert model.error == 0
    return model.statistics["general_solver_calls"]


# (word, the cut it tries first, or None when that depends on the seed):
# "mid" takes the middle of the candidates, "first" the lowest (no Gini
# order without sort_by_heuristic), "random" a draw of the seed.
SPLIT_WORDS = [("mid", "middle"), ("first", "lowest"), ("random", None)]


@pytest.mark.parametrize("word, first_tried", SPLIT_WORDS)
def test_split_selection_words_reach_their_strategies(word, first_tried):
    for where, labels in PERFECT_AT.items():
        seen = {calls(word, labels, seed) for seed in SEEDS}
        if first_tried is None:
            assert len(seen) > 1, (where, seen)
        else:
            assert len(seen) == 1, (where, seen)
            assert (seen == {2}) == (where == first_tried), (where, seen)


# Two features, depth 1, "mid". Pass 1 is greedy (feature 0, its lowest
# cut: error 3). Feature 0's best cut leaves 1; only feature 1 separates the
# classes. "diagonal" hands out (0, 1) second, so pass 2 still reaches
# feature 0 alone and reports 1 before (1, 0) reaches feature 1; "square"
# hands out (1, 0) second and reaches feature 1 at once.
X_TWO = np.ascontiguousarray(np.column_stack([np.arange(8.0), [0.1, 0.2, 0.3, 1.1, 0.4, 1.2, 1.3, 1.4]]))
Y_TWO = np.array([0, 0, 0, 1, 0, 1, 1, 1], dtype=np.int64)
SCHEDULE_WORDS = [("diagonal", [3, 1, 0]), ("square", [3, 0])]


@pytest.mark.parametrize("word, reported", SCHEDULE_WORDS)
def test_budget_schedule_words_reach_their_schedules(word, reported):
    model = RawConTree(max_depth=1, budget_schedule=word)
    errors = []
    model.fit_anytime(X_TWO, Y_TWO, lambda error, seconds, status: errors.append(error))
    assert errors == reported
    assert model.status == "optimal"
