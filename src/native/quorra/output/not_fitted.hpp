// The refusal of a search class's results before its first successful fit:
// one message for the binary-feature classes, one for the continuous-feature
// class.
#pragma once

#include "native/binding/error.hpp"

namespace native::quorra::output {

[[noreturn]] inline void raise_not_fitted() {
    binding::raise(PyExc_RuntimeError, "this search has not been fitted yet");
}

[[noreturn]] inline void raise_estimator_not_fitted() {
    binding::raise(PyExc_RuntimeError, "this estimator has not been fitted yet");
}

}  // namespace native::quorra::output
