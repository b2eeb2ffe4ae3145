#!/usr/bin/env bash
# Runs every test: the C++ unit tests of the cores, then the Python tests of
# the installed module. Installs into the active virtual environment, or the
# interpreter named by PYTHON; otherwise into build/venv, created from the
# python3 on PATH (seeing its packages, so an installed NumPy is reused).
# VELLIC_JOBS sets the build parallelism.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${VELLIC_JOBS:-$(nproc)}"
source scripts/ensure_deps.sh
select_python
ensure_gtest
ensure_python_test_tools

echo "== C++ tests"
cmake -S . -B build/cpp-tests -DCMAKE_BUILD_TYPE=Release -DVELLIC_BUILD_TESTS=ON -DVELLIC_BUILD_BENCH=ON >/dev/null
cmake --build build/cpp-tests -j "$jobs"
ctest --test-dir build/cpp-tests --output-on-failure --no-tests=error -j "$jobs"

echo "== Python tests"
"$PYTHON" -m pip install -q --disable-pip-version-check .
run_pytest -q tests/python
