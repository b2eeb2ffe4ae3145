// Placeholder entry point until the binding layer lands.
#include <Python.h>

static PyModuleDef native_module = {PyModuleDef_HEAD_INIT, "_native", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};

PyMODINIT_FUNC PyInit__native() { return PyModule_Create2(&native_module, 3); }
