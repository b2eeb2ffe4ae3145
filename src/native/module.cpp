// The module's entry point, `PyInit__native`, and the module initializer
// that builds the tree vellic._native.{quorra, contree, tree}.
//
// The module supports only the interpreter that first imports it: its type
// objects and the NumPy interface are process-wide. Any later import in that
// interpreter (after `del sys.modules[...]`) returns the module object created
// the first time.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "native/binding/error.hpp"
#include "native/binding/module.hpp"
#include "native/registry.hpp"
#include "native/tree/apply.hpp"

namespace native {
namespace {

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "_native", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The ID of the interpreter that first imported the module; -1 until then.
std::atomic<std::int64_t> interpreter_id{-1};
// The module created by the first successful initialisation; never released.
std::atomic<PyObject*> cached_module{nullptr};
std::mutex creation;

void add_registered(PyObject* module, std::initializer_list<ClassSlot> slots) {
    for (ClassSlot slot : slots) {
        if (binding::ClassObject* cls = registered_class(slot)) {
            binding::add_class(module, *cls);
        }
    }
}

void initialize(PyObject* native) {
    binding::Ref quorra = binding::new_module("quorra");
    add_registered(quorra.get(), {ClassSlot::raw_dl85, ClassSlot::raw_lgdt});
    binding::add_submodule(native, quorra.get());

    binding::Ref contree = binding::new_module("contree");
    add_registered(contree.get(), {ClassSlot::raw_con_tree});
    binding::add_submodule(native, contree.get());

    binding::Ref tree = binding::new_module("tree");
    binding::add_function<&tree::apply>(tree.get(), "apply", tree::apply_doc);
    binding::add_submodule(native, tree.get());
}

binding::Ref create_module() {
    binding::Ref module = binding::Ref::checked(PyModule_Create2(&module_definition, 3));
    initialize(module.get());
    return module;
}

binding::Ref import_module() {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) {
        binding::raise_pending();
    }
    std::int64_t expected = -1;
    if (!interpreter_id.compare_exchange_strong(expected, id) && expected != id) {
        binding::raise(PyExc_ImportError,
                       "vellic._native does not support subinterpreters: it can only be imported "
                       "by the interpreter that imported it first");
    }
    if (PyObject* module = cached_module.load()) {
        return binding::Ref::borrow(module);
    }
    // One creation per process; a thread that finds another creating it waits
    // with the interpreter lock released, so that the creator can go on.
    std::unique_lock lock(creation, std::try_to_lock);
    if (!lock.owns_lock()) {
        binding::allow_threads([&] { lock.lock(); });
    }
    if (PyObject* module = cached_module.load()) {
        return binding::Ref::borrow(module);
    }
    binding::Ref module = create_module();
    cached_module.store(binding::Ref::borrow(module.get()).release());
    return module;
}

}  // namespace
}  // namespace native

PyMODINIT_FUNC PyInit__native() {
    return native::binding::boundary([] { return native::import_module(); });
}
