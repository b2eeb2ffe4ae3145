"""The module refuses to load in a second interpreter of the process."""
import textwrap

import pytest

import vellic._native  # noqa: F401  (the main interpreter imports it first)

interpreters = pytest.importorskip("_xxsubinterpreters")

SCRIPT = textwrap.dedent(
    """
    try:
        import vellic._native
    except ImportError as error:
        assert "subinterpreters" in str(error), str(error)
    else:
        raise AssertionError("the import succeeded")
    """
)


def test_import_from_a_subinterpreter_fails_with_import_error():
    interpreter = interpreters.create()
    try:
        # Twice: the refusal holds for the life of the process.
        interpreters.run_string(interpreter, SCRIPT)
        interpreters.run_string(interpreter, SCRIPT)
    finally:
        interpreters.destroy(interpreter)
