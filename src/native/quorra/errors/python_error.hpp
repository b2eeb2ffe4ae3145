// `PythonError`: the core's leaf-scoring interface answered by the user's
// Python callable. The search calls it deep inside a pass with the
// interpreter lock released; each call takes the lock, hands the function a
// new list of ints (class counts or row indices) and reads back a 2-tuple of
// numbers (error, prediction).
//
// The core's error functions cannot fail, so a failure (the function raised,
// or returned something else than a 2-tuple of numbers) is parked in the
// object's ErrorSlot and answered with error +infinity and prediction 0.0,
// the worst leaf there is. While the slot holds it, every call answers the
// same without running Python, until the pass ends at its next clock test.
//
// The callable may lead back to the object that owns the search, so that
// object shows the collector this wrapper's reference (`traverse`) and lets
// it go (`clear`). Every access to the reference, those included, happens
// with the interpreter lock held, and a call holds a reference of its own
// for as long as the function runs.
#pragma once

#include <cstdint>
#include <span>

#include "native/binding/ref.hpp"
#include "native/quorra/errors/error_slot.hpp"
#include "quorra/algorithms/common/errors/error_wrapper.hpp"

namespace native::quorra::errors {

class PythonError final : public ::quorra::algorithms::common::errors::ErrorWrapper {
public:
    PythonError(binding::Ref callable, SharedErrorSlot slot) noexcept
        : callable_(std::move(callable)), slot_(std::move(slot)) {}

    [[nodiscard]] ::quorra::algorithms::common::errors::ErrorResult compute(
        std::span<const std::uint64_t> values) const override;

    // Visits the callable (once) for the collector.
    int traverse(visitproc visit, void* arg) const noexcept;
    // Drops the callable; later calls fail with a RuntimeError in the slot.
    void clear() noexcept;

private:
    // Released at once when the releasing thread holds the interpreter lock,
    // later otherwise (a search dropped with the lock released). Empty once
    // cleared.
    binding::Ref callable_;
    SharedErrorSlot slot_;
};

}  // namespace native::quorra::errors
