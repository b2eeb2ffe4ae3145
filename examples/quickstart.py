"""A first look at vellic's native module: route rows through a small tree,
then learn one with LGDT.

A tree travels between vellic's searches and `apply` as flat arrays indexed
by node, node 0 being the root. A leaf has `children_left == -1`; a split
sends a row left when its value of `feature` is at most `threshold`.
"""
import numpy as np

import vellic._native as native
from vellic._native.quorra import RawLGDT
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

# Malformed trees are refused before any row is walked.
try:
    apply(np.array([1, 2, 1]), np.array([1, 2, 1]), np.array([0, 0, 0]), np.zeros(3), x)
except ValueError as error:
    print("refused:", error)

# Learn a tree with LGDT on 0/1 features: the label is x0 XOR x1, and x2 is
# noise that the tree does not need.
x = np.array([[a, b, c] for a in (0, 1) for b in (0, 1) for c in (0, 1)], dtype=np.float64)
y = (x[:, 0] != x[:, 1]).astype(np.int64)
model = RawLGDT(criterion="error", max_depth=3)
model.fit(x, y)
tree = model.tree_arrays()


def show(node=0, indent=""):
    if tree["children_left"][node] == -1:
        print(f"{indent}predict {tree['value'][node]:.0f}  (errors {tree['error'][node]:.0f})")
        return
    print(f"{indent}x[{tree['feature'][node]}] == 0:")
    show(tree["children_left"][node], indent + "    ")
    print(f"{indent}x[{tree['feature'][node]}] == 1:")
    show(tree["children_right"][node], indent + "    ")


show()
print("training error:", model.error, "| statistics:", model.statistics)
print("predictions:", tree["value"][apply(tree["children_left"], tree["children_right"],
                                          tree["feature"], tree["threshold"], x)].astype(int).tolist())
