"""Training arrays written by another process while a fit converts them: every
value is read once and what was checked is what is used, so a fit either
succeeds on the values it read or fails with the ValueError of a value it
read; it never crashes and never raises the panic exception. The arrays live
in a file mapped by both processes, and the writer flips one cell as fast as
it can, so that successive reads of that cell see different values."""
import subprocess
import sys
import textwrap

import pytest

# The fitting process: maps the file, starts the writer, fits for a while and
# prints each distinct outcome; a crash or a panic ends it with a failure.
SCRIPT = textwrap.dedent("""
    import subprocess, sys, time
    import numpy as np
    from vellic._native import quorra

    path, kind = sys.argv[1], sys.argv[2]
    if kind == "labels":
        rows, columns = 20000, 1
    else:
        rows, columns = 64, 2000
    size = 8 * (rows * columns + rows)
    np.zeros(size, dtype=np.uint8).tofile(path)
    memory = np.memmap(path, dtype=np.uint8, mode="r+", shape=(size,))
    x = np.ndarray((rows, columns), dtype=np.float64, buffer=memory, offset=0)
    y = np.ndarray((rows,), dtype=np.int64, buffer=memory, offset=8 * rows * columns)
    x[::2, 0] = 1.0
    y[:] = np.arange(rows) % 2
    memory.flush()
    # labels: the last label flips between 1 and a label far above the rows;
    # features: the first value of the last row flips between 1 and 2.
    cell = {"labels": (8 * (rows * columns + rows - 1), "int64", 1 << 40, 1),
            "features": (8 * (rows - 1) * columns, "float64", 2.0, 1.0)}[kind]
    writer = subprocess.Popen([sys.executable, "-c", f'''
    import os
    import numpy as np
    memory = np.memmap({path!r}, dtype=np.uint8, mode="r+", shape=({size},))
    value = np.ndarray((1,), dtype=np.{cell[1]}, buffer=memory, offset={cell[0]})
    parent = os.getppid()
    print("ready", flush=True)
    while os.getppid() == parent:  # ends with the fitting process
        for _ in range(10000):
            value[0] = {cell[2]!r}
            value[0] = {cell[3]!r}
    '''], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        assert writer.stdout.readline() == "ready\\n"
        outcomes = set()
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            for model in (quorra.RawLGDT(max_depth=1), quorra.RawDL85(max_depth=1)):
                try:
                    model.fit(x, y)
                    outcomes.add("fitted")
                except ValueError as error:
                    outcomes.add(str(error))
    finally:
        writer.kill()
        writer.wait()
    for outcome in sorted(outcomes):
        print(outcome)
""")

ALLOWED = {
    "labels": {"fitted", "labels must be encoded as 0..k-1, but no row has label 2"},
    "features": {"fitted", "features must be 0 or 1, found 2 at row 63, column 0"},
}


@pytest.mark.parametrize("kind", sorted(ALLOWED))
def test_a_cell_written_during_conversion(kind, tmp_path):
    result = subprocess.run([sys.executable, "-c", SCRIPT, str(tmp_path / "arrays"), kind],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    outcomes = set(result.stdout.splitlines())
    assert outcomes and outcomes <= ALLOWED[kind], (outcomes, result.stderr)
