#!/usr/bin/env bash
# Builds the Python module with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the Python tests against it. The interpreter itself is not
# instrumented, so the sanitizer runtimes are preloaded; leak detection is off
# because the interpreter keeps its own allocations until exit. The installed
# package is left alone: the module is staged in build/module-sanitize/stage.
# Uses the same interpreter as scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${VELLIC_JOBS:-$(nproc)}"
source scripts/ensure_deps.sh
select_python
ensure_python_test_tools

# The runtimes preloaded below must be those of the compiler that built the
# module, so CMake is given that compiler rather than left to its cache.
cxx="$(command -v "${CXX:-c++}")"
build=build/module-sanitize
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLIC_BUILD_MODULE=ON -DVELLIC_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER="$cxx" -DPython_EXECUTABLE="$(command -v "$PYTHON")" >/dev/null
cmake --build "$build" -j "$jobs" --target _native
rm -rf "$build/stage"
mkdir -p "$build/stage/vellic"
cp python/vellic/*.py "$build/stage/vellic/"
cp "$build"/_native*.so "$build/stage/vellic/"

export LD_PRELOAD="$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libubsan.so)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export PYTHONPATH="$root/$build/stage${PYTHONPATH:+:$PYTHONPATH}"
run_pytest -q -p no:cacheprovider tests/python
