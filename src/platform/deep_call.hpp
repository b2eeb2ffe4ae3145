// Runs a deeply recursive computation on a stack sized for it. A search
// whose recursion can be as deep as the training rows would overflow the
// caller's stack (a Python thread's is a few megabytes); past a small depth
// the work runs on a thread of its own whose stack holds the requested
// bytes, while the caller waits for it, so the call stays synchronous. An
// exception of the work (std::bad_alloc among them) reaches the caller
// unchanged; a stack that cannot be had is std::bad_alloc.
//
// The stack grows with the recursion rather than being reserved for the
// deepest one possible (address space is counted, by RLIMIT_AS among
// others, whether touched or not): the work starts on a first segment, and
// a recursive step that finds less than a level's room left in the segment
// it runs on (call_deeper) goes on on a further segment, a thread of its
// own again, whose caller waits for it in turn.
//
// A stop check may need the caller's thread (one that looks for Ctrl-C must
// run on the interpreter's main thread), so with a `stop` the waiting caller
// asks it every few milliseconds and relays the answer to the work, which
// meanwhile polls the relay in its place.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include <pthread.h>

#include "platform/stop.hpp"

namespace platform {

// The answer of a stop check asked on another thread.
class RelayedStop final : public StopCheck {
public:
    [[nodiscard]] bool stop_requested() override { return stopped_.load(std::memory_order_relaxed); }
    void request() { stopped_.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> stopped_{false};
};

// Below this many bytes the work runs on the calling thread: every thread
// the interpreter starts has at least this much stack left at a call.
inline constexpr std::size_t inline_stack_bytes = std::size_t{128} << 10;

namespace detail {

// The lowest address the work running on this thread may use: its segment
// ends there. 0 outside call_with_stack: no bound is known.
inline thread_local std::uintptr_t stack_floor = 0;

inline std::uintptr_t stack_here() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

// Runs `work` with this thread's floor `stack_bytes` below here, restoring
// the floor afterwards.
template <class Work>
void on_this_stack(std::size_t stack_bytes, Work& work) {
    const std::uintptr_t outer = stack_floor;
    const std::uintptr_t here = stack_here();
    stack_floor = here > stack_bytes ? here - stack_bytes : 1;
    try {
        work();
    } catch (...) {
        stack_floor = outer;
        throw;
    }
    stack_floor = outer;
}

// Runs `work` on a new thread with a stack of `stack_bytes` (and room for
// the thread's own start-up), waiting for it and relaying `stop` to it.
template <class Work>
void on_new_stack(std::size_t stack_bytes, Work& work, StopCheck*& stop) {
    struct Job {
        Work* work;
        std::size_t stack_bytes;
        std::exception_ptr failure;
    } job{&work, stack_bytes, nullptr};
    auto body = [](void* raw) -> void* {
        Job* j = static_cast<Job*>(raw);
        try {
            on_this_stack(j->stack_bytes, *j->work);
        } catch (...) {
            j->failure = std::current_exception();
        }
        return nullptr;
    };
    const std::size_t bytes = stack_bytes + (std::size_t{1} << 20);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        throw std::bad_alloc();
    }
    // The work reads `stop` from its first step: the relay is in place
    // before the thread starts.
    StopCheck* const outer = stop;
    RelayedStop relay;
    if (outer != nullptr) {
        stop = &relay;
    }
    pthread_t thread;
    const bool made = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                      pthread_create(&thread, &attributes, body, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!made) {
        stop = outer;
        throw std::bad_alloc();
    }
    const auto wait = [&] {
        for (;;) {
            timespec deadline{};
            clock_gettime(CLOCK_REALTIME, &deadline);
            deadline.tv_nsec += 5'000'000;
            if (deadline.tv_nsec >= 1'000'000'000) {
                deadline.tv_nsec -= 1'000'000'000;
                deadline.tv_sec += 1;
            }
            if (pthread_timedjoin_np(thread, nullptr, &deadline) != ETIMEDOUT) {
                return;
            }
            if (outer != nullptr && outer->stop_requested()) {
                relay.request();
            }
        }
    };
    try {
        wait();
    } catch (...) {
        // The check itself failed (or its thread is being ended): the work
        // still uses this frame, so it is stopped and waited for first.
        relay.request();
        pthread_join(thread, nullptr);
        stop = outer;
        throw;
    }
    stop = outer;
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

}  // namespace detail

// `stop` (may be null) is the check the work polls through this very
// pointer: while the work runs on a thread of its own it points at a relay,
// and it is set back before the call returns. `stack_bytes` is the first
// segment; the work may grow past it through call_deeper.
template <class Work>
void call_with_stack(std::size_t stack_bytes, Work&& work, StopCheck*& stop) {
    static_assert(std::is_invocable_v<Work&>);
    if (stack_bytes <= inline_stack_bytes) {
        detail::on_this_stack(stack_bytes, work);
        return;
    }
    detail::on_new_stack(stack_bytes, work, stop);
}

// One recursive step of work that runs under call_with_stack: on the
// segment in use while `level_bytes` are left in it, else on a further
// segment of `segment_bytes`. Outside call_with_stack it runs in place.
// `stop` as for call_with_stack.
template <class Work>
void call_deeper(std::size_t level_bytes, std::size_t segment_bytes, Work&& work, StopCheck*& stop) {
    static_assert(std::is_invocable_v<Work&>);
    const std::uintptr_t floor = detail::stack_floor;
    const std::uintptr_t here = detail::stack_here();
    if (floor == 0 || (here > floor && here - floor >= level_bytes)) {
        work();
        return;
    }
    detail::on_new_stack(segment_bytes, work, stop);
}

}  // namespace platform
