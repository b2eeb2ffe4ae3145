// Reference releases from any thread: immediate when this thread holds the
// interpreter lock, otherwise queued and carried out by the next thread that
// enters the layer with the lock held.
#include "native/binding/ref.hpp"

#include <atomic>
#include <mutex>
#include <vector>

#include "native/binding/error.hpp"

namespace native::binding {
namespace {

// Process-wide and never destroyed: a queue torn down at exit could be used
// by a late release.
struct DeferredReleases {
    std::mutex mutex;
    std::vector<PyObject*> objects;
    std::atomic<bool> pending{false};
};

DeferredReleases& deferred() {
    static auto* queue = new DeferredReleases();
    return *queue;
}

}  // namespace

void release_reference(PyObject* object) noexcept {
    if (gil_held()) {
        Py_DECREF(object);
        return;
    }
    DeferredReleases& queue = deferred();
    std::lock_guard lock(queue.mutex);
    queue.objects.push_back(object);
    queue.pending.store(true, std::memory_order_release);
}

namespace detail {
void drain_deferred_releases() {
    DeferredReleases& queue = deferred();
    if (!queue.pending.load(std::memory_order_acquire)) [[likely]] {
        return;
    }
    std::vector<PyObject*> objects;
    {
        std::lock_guard lock(queue.mutex);
        objects.swap(queue.objects);
        queue.pending.store(false, std::memory_order_relaxed);
    }
    // Outside the mutex: a destructor run by a decref may release more, and
    // may run Python code (a thread ended meanwhile leaves the rest).
    run_python([&] {
        for (PyObject* object : objects) {
            Py_DECREF(object);
        }
    });
}
}  // namespace detail

Ref Ref::checked(PyObject* object) {
    return Ref(check(object));
}

}  // namespace native::binding
