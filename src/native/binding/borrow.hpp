// Exclusive borrowing of a Python-visible object for the length of a call.
//
// A fit releases the interpreter lock while its search runs, and calls
// Python back (callbacks, error functions). Any other use of the object
// meanwhile, from another thread or from inside such a callback, must fail at
// once rather than wait or touch state that the fit is changing:
// - an exclusive borrow (fit) fails with RuntimeError "Already borrowed" while
//   any borrow is held;
// - a shared borrow (getters, tree_arrays) fails with RuntimeError
//   "Already mutably borrowed" while an exclusive one is held.
//
// A class keeps one `BorrowFlag` member and takes a borrow at the start of
// each method, after its arguments are parsed and before it reads its state:
//
//   binding::Ref RawThing::fit(binding::RawArgs raw) {
//       auto args = binding::parse(fit_signature, raw);
//       binding::ExclusiveBorrow busy(borrow_);
//       ...
//   }
//
// Borrows are taken and given back with the interpreter lock held.
#pragma once

#include <atomic>
#include <cstdint>

#include "native/binding/error.hpp"

namespace native::binding {

class BorrowFlag {
public:
    BorrowFlag() noexcept = default;
    // A moved or copied object starts unborrowed: borrows belong to calls.
    BorrowFlag(const BorrowFlag&) noexcept {}
    BorrowFlag& operator=(const BorrowFlag&) noexcept { return *this; }

private:
    friend class ExclusiveBorrow;
    friend class SharedBorrow;
    static constexpr std::int64_t exclusive = -1;
    // 0 free, -1 exclusively borrowed, n > 0 held by n shared borrows.
    std::atomic<std::int64_t> state_{0};
};

class ExclusiveBorrow {
public:
    explicit ExclusiveBorrow(BorrowFlag& flag) : flag_(flag) {
        std::int64_t expected = 0;
        if (!flag_.state_.compare_exchange_strong(expected, BorrowFlag::exclusive)) {
            raise(PyExc_RuntimeError, "Already borrowed");
        }
    }
    ~ExclusiveBorrow() { flag_.state_.store(0); }
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

private:
    BorrowFlag& flag_;
};

class SharedBorrow {
public:
    explicit SharedBorrow(BorrowFlag& flag) : flag_(flag) {
        std::int64_t current = flag_.state_.load();
        do {
            if (current == BorrowFlag::exclusive) {
                raise(PyExc_RuntimeError, "Already mutably borrowed");
            }
        } while (!flag_.state_.compare_exchange_weak(current, current + 1));
    }
    ~SharedBorrow() { flag_.state_.fetch_sub(1); }
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;

private:
    BorrowFlag& flag_;
};

}  // namespace native::binding
