// Runs a deeply recursive computation on a stack sized for it. A search
// whose recursion can be as deep as the training rows would overflow the
// caller's stack (a Python thread's is a few megabytes); past a small depth
// the work runs on a thread of its own whose stack holds the requested
// bytes, while the caller waits for it, so the call stays synchronous. An
// exception of the work (std::bad_alloc among them) reaches the caller
// unchanged; a stack that cannot be had is std::bad_alloc.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include <pthread.h>

namespace platform {

// Below this many bytes the work runs on the calling thread: every thread
// the interpreter starts has at least this much stack left at a call.
inline constexpr std::size_t inline_stack_bytes = std::size_t{128} << 10;

template <class Work>
void call_with_stack(std::size_t stack_bytes, Work&& work) {
    static_assert(std::is_invocable_v<Work&>);
    if (stack_bytes <= inline_stack_bytes) {
        work();
        return;
    }
    struct Job {
        std::remove_reference_t<Work>* work;
        std::exception_ptr failure;
    } job{&work, nullptr};
    auto body = [](void* raw) -> void* {
        Job* j = static_cast<Job*>(raw);
        try {
            (*j->work)();
        } catch (...) {
            j->failure = std::current_exception();
        }
        return nullptr;
    };
    // Room for the thread's own start-up on top of the work's.
    const std::size_t bytes = stack_bytes + (std::size_t{1} << 20);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        throw std::bad_alloc();
    }
    pthread_t thread;
    const bool made = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                      pthread_create(&thread, &attributes, body, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!made) {
        throw std::bad_alloc();
    }
    pthread_join(thread, nullptr);
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

}  // namespace platform
