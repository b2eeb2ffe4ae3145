# Sourced by the test scripts: makes sure GoogleTest and the Python test tools
# are present on a fresh machine.
ensure_gtest() {
    if [ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] \
        || [ -f /usr/lib/aarch64-linux-gnu/cmake/GTest/GTestConfig.cmake ] \
        || [ -f /usr/lib/cmake/GTest/GTestConfig.cmake ] \
        || [ -f /usr/local/lib/cmake/GTest/GTestConfig.cmake ]; then
        return 0
    fi
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        echo "installing GoogleTest (libgtest-dev)"
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libgtest-dev >/dev/null
    else
        echo "GoogleTest is missing: install Debian's libgtest-dev (sudo apt-get install libgtest-dev)" >&2
        return 1
    fi
}

# Sets PYTHON: as given, else the active virtual environment's python3, else
# build/venv (created from the python3 on PATH, seeing its packages so that an
# installed NumPy is reused).
select_python() {
    if [ -n "${PYTHON:-}" ]; then
        return 0
    fi
    if [ -n "${VIRTUAL_ENV:-}" ]; then
        PYTHON=python3
        return 0
    fi
    if [ ! -x build/venv/bin/python ]; then
        python3 -m venv --system-site-packages build/venv
    fi
    PYTHON="$PWD/build/venv/bin/python"
}

ensure_python_test_tools() {
    "$PYTHON" -m pip install -q --disable-pip-version-check "numpy>=2" pytest hypothesis
}

# Runs pytest with the given arguments and exits with its status, except that
# a run that collected no tests (status 5) fails: a test path gone wrong must
# not look like a pass.
run_pytest() {
    local rc=0
    "$PYTHON" -m pytest "$@" || rc=$?
    if [ "$rc" -eq 5 ]; then
        echo "pytest collected no tests" >&2
        exit 1
    fi
    exit "$rc"
}
