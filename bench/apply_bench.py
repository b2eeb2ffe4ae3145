"""Times vellic._native.tree.apply on 10^6 rows of a deep random tree.

    python bench/apply_bench.py [--rows N] [--repeat K]

Prints rows per second. When scikit-learn is installed, the tree is grown by
its DecisionTreeClassifier on random data and both walks run on the same tree
and rows: `DecisionTreeClassifier.apply` (which validates and converts the
rows to float32 first) and the bare `tree_.apply` on float32 rows. Without
scikit-learn, a random tree of the same kind is grown here.
"""
import argparse

import numpy as np

from common import best_of
from vellic._native.tree import apply


def random_tree(rng, n_features, max_depth, split_probability=0.97):
    """A random binary tree, nodes in pre-order, in the tree-array format."""
    left, right, feature, threshold = [], [], [], []
    stack = [(None, False, 0)]  # (parent, is right child, depth)
    while stack:
        parent, is_right, depth = stack.pop()
        index = len(left)
        if parent is not None:
            (right if is_right else left)[parent] = index
        split = depth < max_depth and rng.random() < split_probability
        left.append(-1)
        right.append(-1)
        feature.append(int(rng.integers(n_features)) if split else -1)
        threshold.append(float(rng.random()) if split else np.nan)
        if split:
            stack.append((index, True, depth + 1))
            stack.append((index, False, depth + 1))
    return (np.array(left, dtype=np.int64), np.array(right, dtype=np.int64),
            np.array(feature, dtype=np.int64), np.array(threshold, dtype=np.float64))


def depth_of(left, right):
    depth = np.zeros(len(left), dtype=np.int64)
    for node in range(len(left)):  # children come after their parent
        if left[node] != -1:
            depth[left[node]] = depth[right[node]] = depth[node] + 1
    return int(depth.max())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--features", type=int, default=20)
    parser.add_argument("--depth", type=int, default=20)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    rng = np.random.default_rng(0)
    x = rng.random((args.rows, args.features))
    try:
        from sklearn.tree import DecisionTreeClassifier
    except ImportError:
        classifier = None
        tree = random_tree(rng, args.features, args.depth)
        origin = "random tree grown here (scikit-learn not installed)"
    else:
        train = rng.random((200_000, args.features))
        labels = rng.integers(0, 2, size=len(train))
        classifier = DecisionTreeClassifier(max_depth=args.depth, random_state=0).fit(train, labels)
        t = classifier.tree_
        tree = (t.children_left.astype(np.int64), t.children_right.astype(np.int64),
                t.feature.astype(np.int64), t.threshold.astype(np.float64))
        origin = "scikit-learn DecisionTreeClassifier on random data"

    print(f"tree: {len(tree[0])} nodes, depth {depth_of(tree[0], tree[1])}, {origin}")
    print(f"rows: {args.rows} x {args.features} float64, best of {args.repeat}")
    seconds, leaves = best_of(args.repeat, lambda: apply(*tree, x))
    print(f"vellic apply                    {args.rows / seconds:14,.0f} rows/s  ({seconds * 1e3:.1f} ms)")

    if classifier is not None:
        seconds, theirs = best_of(args.repeat, lambda: classifier.apply(x))
        print(f"DecisionTreeClassifier.apply    {args.rows / seconds:14,.0f} rows/s  ({seconds * 1e3:.1f} ms)")
        x32 = x.astype(np.float32)
        seconds, bare = best_of(args.repeat, lambda: classifier.tree_.apply(x32))
        print(f"tree_.apply on float32 rows     {args.rows / seconds:14,.0f} rows/s  ({seconds * 1e3:.1f} ms)")
        # The float32 rounding of rows and thresholds can move a row that lies
        # within rounding of a threshold; anything more is a bug.
        agree = np.mean(leaves == theirs)
        print(f"leaves equal to scikit-learn's: {agree:.6f}")


if __name__ == "__main__":
    main()
