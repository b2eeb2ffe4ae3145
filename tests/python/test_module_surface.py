"""The import-time surface of vellic._native: module tree, names, docstrings."""
import importlib
import subprocess
import sys
import textwrap

import pytest

import vellic._native as native

SUBMODULES = ["quorra", "contree", "tree"]

# Each submodule's names in the order of its `__all__`. Classes are added by
# their own files; a class that is not built yet is absent, not misplaced.
ALL = {
    "quorra": ["RawDL85", "RawLGDT"],
    "contree": ["RawConTree"],
    "tree": ["apply"],
}

# (object path, __module__, __text_signature__, start of the docstring body)
SIGNATURES = [
    ("tree.apply", "tree", "(children_left, children_right, feature, threshold, x)",
     "The index of the leaf each row of `x` reaches. A row goes left when\n"
     "`x[feature] <= threshold`, as in scikit-learn.\n\n"
     "The arrays are checked before the walk, so a malformed tree is a\n"
     "`ValueError` rather than an out-of-bounds read."),
    ("quorra.RawDL85", "vellic._native.quorra",
     '(min_sup=1, max_depth=2, max_error=None, time_limit=600.0, always_sort=True, '
     'heuristic="none", fast_d2=True, similarity_lb=True, dynamic_branching=True, '
     'error_function_input="class_counts", discrepancy=None, gain=None, topk=None, '
     'restart=None, purity=None, error_function=None)',
     "The DL8.5 search, as `vellic.DL85Classifier` and `vellic.DL85Cluster`\n"
     "drive it. Options arrive as strings and rules as plain Python objects;\n"
     "both are documented on the Python classes."),
    ("quorra.RawDL85.fit", None, "($self, x, y=None)",
     "Runs the search to completion, or until the time limit."),
    ("quorra.RawDL85.fit_anytime", None, "($self, x, y, callback)",
     "Runs the search one pass at a time, as `fit` does, and calls\n"
     "`callback(error, seconds, status)` whenever a pass improves the tree."),
    ("quorra.RawDL85.tree_arrays", None, "($self)",
     "The fitted tree as flat arrays; see `output::tree_arrays`."),
    ("quorra.RawLGDT", "vellic._native.quorra", '(criterion="error", min_sup=1, max_depth=2)',
     "The LGDT search, as `vellic.LGDTClassifier` drives it."),
    ("quorra.RawLGDT.fit", None, "($self, x, y)", "Builds the tree."),
    ("quorra.RawLGDT.tree_arrays", None, "($self)",
     "The fitted tree as flat arrays; see `output::tree_arrays`."),
    ("contree.RawConTree", "vellic._native.contree",
     '(min_sup=1, max_depth=3, max_time=600.0, max_error=None, max_gap=0, '
     'split_selection="mid", sort_by_heuristic=False, fast_d2=True, use_lds=False, '
     'random_state=None, budget_schedule="diagonal")', ""),
    ("contree.RawConTree.fit", None, "($self, x, y)", "Fits the tree."),
    ("contree.RawConTree.fit_anytime", None, "($self, x, y, callback=None)",
     "Runs the anytime search, reporting each improvement as it happens."),
    ("contree.RawConTree.tree_arrays", None, "($self)",
     "The tree as flat arrays, in the shape scikit-learn's own `tree_` uses."),
]

# Read-only attributes: (path, whether the docstring is empty)
ATTRIBUTES = [
    ("quorra.RawDL85.statistics", True),
    ("quorra.RawDL85.error", False),
    ("quorra.RawDL85.status", False),
    ("quorra.RawLGDT.statistics", False),
    ("quorra.RawLGDT.error", True),
    ("contree.RawConTree.statistics", True),
    ("contree.RawConTree.error", True),
    ("contree.RawConTree.status", False),
]

CLASSES = ["quorra.RawDL85", "quorra.RawLGDT", "contree.RawConTree"]


# Classes that must be present: a missing member of theirs is a failure,
# not a skip.
BUILT = ("quorra.RawDL85", "contree.RawConTree")


def resolve(path):
    obj = native
    for part in path.split("."):
        if not hasattr(obj, part):
            if path.startswith(BUILT):
                pytest.fail(f"{path} is missing")
            pytest.skip(f"{path} is not built yet")
        obj = getattr(obj, part)
    return obj


def test_native_module():
    assert native.__name__ == "vellic._native"
    assert native.__doc__ == ""
    assert native.__all__ == SUBMODULES


@pytest.mark.parametrize("name", SUBMODULES)
def test_submodule_is_entered_in_sys_modules(name):
    module = getattr(native, name)
    assert module.__name__ == name
    assert sys.modules[f"vellic._native.{name}"] is module
    assert importlib.import_module(f"vellic._native.{name}") is module


@pytest.mark.parametrize("name", SUBMODULES)
def test_submodule_all_keeps_the_fixed_order(name):
    module = getattr(native, name)
    present = [entry for entry in ALL[name] if hasattr(module, entry)]
    # A submodule gets its `__all__` with its first name.
    assert getattr(module, "__all__", []) == present
    assert set(vars(module)) - {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__all__"} \
        == set(present)


@pytest.mark.parametrize("path, module, signature, body", SIGNATURES, ids=[s[0] for s in SIGNATURES])
def test_signatures_and_docstrings(path, module, signature, body):
    obj = resolve(path)
    assert obj.__text_signature__ == signature
    doc = obj.__doc__ or ""
    assert doc.startswith(body)
    assert all(len(line) <= 70 for line in doc.splitlines())
    if module is not None:
        assert obj.__module__ == module
    if body == "":
        assert doc == ""


@pytest.mark.parametrize("path", CLASSES)
def test_class_names(path):
    cls = resolve(path)
    name = path.split(".")[-1]
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert f"{cls.__module__}.{cls.__name__}" == f"vellic._native.{path}"


@pytest.mark.parametrize("path, empty", ATTRIBUTES, ids=[a[0] for a in ATTRIBUTES])
def test_attribute_docstrings(path, empty):
    attribute = resolve(path)
    if empty:
        assert (attribute.__doc__ or "") == ""
    else:
        assert attribute.__doc__


@pytest.mark.parametrize("path", CLASSES)
def test_attributes_are_read_only(path):
    cls = resolve(path)
    getters = [name for name, _ in ATTRIBUTES if name.startswith(path + ".")]
    instance = cls()  # a descriptor refuses anything but an instance with TypeError
    for getter in getters:
        descriptor = resolve(getter)
        with pytest.raises(AttributeError):
            descriptor.__set__(instance, 0)


def test_apply_is_bound_to_the_tree_module():
    apply = native.tree.apply
    assert apply.__self__ is native.tree
    assert apply.__module__ == "tree"
    assert apply.__name__ == "apply"


def test_reimport_returns_the_same_module():
    saved = {key: module for key, module in sys.modules.items() if key.startswith("vellic._native")}
    try:
        del sys.modules["vellic._native"]
        again = importlib.import_module("vellic._native")
        assert again is native
        assert again.tree is native.tree
        assert again.__all__ == SUBMODULES
    finally:
        sys.modules.update(saved)


def test_import_prints_nothing_and_leaves_numpy_for_the_first_array():
    script = textwrap.dedent(
        """
        import sys
        import vellic._native
        assert "numpy" not in sys.modules, "numpy imported at import"
        from vellic._native.tree import apply
        try:
            apply([-1], [-1], [-1], [0.0], [[0.0]])
        except TypeError:
            pass
        assert "numpy" in sys.modules, "numpy not imported by the first conversion"
        """
    )
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout == ""
    assert result.stderr == ""
