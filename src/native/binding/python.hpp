// The one include of the Python C API for the module. Everything under
// src/native/ includes this header instead of <Python.h>, so the limited API
// version and PY_SSIZE_T_CLEAN are the same in every translation unit.
#pragma once

#ifndef Py_LIMITED_API
#error "vellic._native is built against the stable ABI: define Py_LIMITED_API"
#endif

#define PY_SSIZE_T_CLEAN
#include <Python.h>
