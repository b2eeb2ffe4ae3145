#!/usr/bin/env bash
# Builds the C++ tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them. Any report fails the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${VELLIC_JOBS:-$(nproc)}"
source scripts/ensure_deps.sh
ensure_gtest
cmake -S . -B build/cpp-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLIC_BUILD_TESTS=ON -DVELLIC_SANITIZE=ON >/dev/null
cmake --build build/cpp-sanitize -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/cpp-sanitize --output-on-failure --no-tests=error -j "$jobs"
