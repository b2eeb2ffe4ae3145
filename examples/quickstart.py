"""A first look at vellic's native module: route rows through a small tree,
learn one with LGDT, then optimal ones with DL8.5, with labels and, for
clustering, with an error function of our own, and finally optimal trees
over continuous features with ConTree.

A tree travels between vellic's searches and `apply` as flat arrays indexed
by node, node 0 being the root. A leaf has `children_left == -1`; a split
sends a row left when its value of `feature` is at most `threshold`.
"""
import types

import numpy as np

import vellic._native as native
from vellic._native.contree import RawConTree
from vellic._native.quorra import RawDL85, RawLGDT
from vellic._native.tree import apply

print("vellic._native submodules:", ", ".join(native.__all__))

# A depth-2 tree over two 0/1 features, written in pre-order:
#
#            0: x[0] <= 0.5
#           /              \
#   1: x[1] <= 0.5          4: leaf
#     /        \
#   2: leaf   3: leaf
children_left = np.array([1, 2, -1, -1, -1])
children_right = np.array([4, 3, -1, -1, -1])
feature = np.array([0, 1, -1, -1, -1])
threshold = np.array([0.5, 0.5, np.nan, np.nan, np.nan])

x = np.array([
    [0.0, 0.0],
    [0.0, 1.0],
    [1.0, 0.0],
    [np.nan, 1.0],  # NaN goes right
])
leaves = apply(children_left, children_right, feature, threshold, x)
print("leaf of each row:", leaves.tolist())  # [2, 3, 4, 4]

# A child outside the tree is refused before any row is walked.
try:
    apply(np.array([1, 5, -1]), np.array([2, 5, -1]), np.array([0, 1, -1]),
          np.array([0.5, 0.5, np.nan]), x)
except ValueError as error:
    print("refused:", error)  # node 1 has a child outside the tree

# Learn a tree with LGDT on 0/1 features: the label is x0 XOR x1, and x2 is
# noise that the tree does not need.
x = np.array([[a, b, c] for a in (0, 1) for b in (0, 1) for c in (0, 1)], dtype=np.float64)
y = (x[:, 0] != x[:, 1]).astype(np.int64)
model = RawLGDT(criterion="error", max_depth=3)
model.fit(x, y)
tree = model.tree_arrays()


def show(tree, node=0, indent="", value="{:.0f}"):
    if tree["children_left"][node] == -1:
        print(f"{indent}predict {value.format(tree['value'][node])}  (error {tree['error'][node]:.2f})")
        return
    print(f"{indent}x[{tree['feature'][node]}] == 0:")
    show(tree, tree["children_left"][node], indent + "    ", value)
    print(f"{indent}x[{tree['feature'][node]}] == 1:")
    show(tree, tree["children_right"][node], indent + "    ", value)


show(tree)
print("training error:", model.error, "| statistics:", model.statistics)
print("predictions:", tree["value"][apply(tree["children_left"], tree["children_right"],
                                          tree["feature"], tree["threshold"], x)].astype(int).tolist())

# DL8.5 finds the tree of at most `max_depth` levels with the fewest training
# errors. Here the label is (x0 and not x3) or x5 over eight random features,
# with one label in ten flipped.
rng = np.random.default_rng(0)
x = rng.integers(0, 2, size=(300, 8)).astype(np.float64)
y = (((x[:, 0] == 1) & (x[:, 3] == 0)) | (x[:, 5] == 1)).astype(np.int64)
y[rng.random(300) < 0.1] ^= 1
model = RawDL85(max_depth=3, heuristic="gini")
model.fit(x, y)
show(model.tree_arrays())
print("optimal training error:", model.error, "| status:", model.status)

# The same search one pass at a time: a discrepancy rule first lets each
# node try only the heuristic's favourite features, and each later pass
# allows one more departure from them, until a pass runs unbounded.
rule = types.SimpleNamespace(initial_value=0, limit=None, step_strategy="monotonic", base=1)
anytime = RawDL85(max_depth=3, heuristic="gini", discrepancy=rule)
anytime.fit_anytime(x, y, lambda error, seconds, status: print(f"  improved: error {error:.0f} ({status})"))
print("  passes run:", anytime.statistics["restarts"], "| error:", anytime.error)

# Clustering: no labels, and an error function of our own. Given the indices
# of a leaf's rows, it returns the leaf's error (the spread of a measurement
# around its mean) and its prediction (the mean).
measurement = 10.0 * x[:, 2] - 4.0 * x[:, 6] + rng.normal(scale=0.5, size=300)


def spread(rows):
    values = measurement[rows]
    mean = float(values.mean())
    return float(((values - mean) ** 2).sum()), mean


clusters = RawDL85(max_depth=2, error_function_input="indices", error_function=spread)
clusters.fit(x)
show(clusters.tree_arrays(), value="{:+.2f}")
print(f"total spread {clusters.error:.1f} | passes {clusters.statistics['restarts']}")

# ConTree: the optimal tree over continuous features, each split a threshold
# between two of the data's own values. The label is whether a point lies
# right of 0.3 or below -0.2 (but not both), with one label in twenty
# flipped; x must be C-ordered float64 and y int64.
x = np.ascontiguousarray(rng.normal(size=(400, 3)))
y = ((x[:, 0] > 0.3) ^ (x[:, 1] < -0.2)).astype(np.int64)
y[rng.random(400) < 0.05] ^= 1


def show_continuous(tree, node=0, indent=""):
    if tree["children_left"][node] == -1:
        print(f"{indent}predict {tree['value'][node]}  (error {tree['error'][node]})")
        return
    print(f"{indent}x[{tree['feature'][node]}] <= {tree['threshold'][node]:.3f}:")
    show_continuous(tree, tree["children_left"][node], indent + "    ")
    print(f"{indent}x[{tree['feature'][node]}] > {tree['threshold'][node]:.3f}:")
    show_continuous(tree, tree["children_right"][node], indent + "    ")


model = RawConTree(max_depth=2)
model.fit(x, y)
show_continuous(model.tree_arrays())
print("optimal training error:", model.error, "| status:", model.status)

# The anytime search: a greedy first pass, then passes under wider budgets,
# each improvement reported as it is found, until one pass proves the tree.
model = RawConTree(max_depth=3)
model.fit_anytime(x, y, lambda error, seconds, status: print(f"  improved: error {error} ({status})"))
print("  final:", model.error, model.status)
