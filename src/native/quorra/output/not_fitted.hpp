// The refusal of a search class's results before its first successful fit,
// one message for every class.
#pragma once

#include "native/binding/error.hpp"

namespace native::quorra::output {

[[noreturn]] inline void raise_not_fitted() {
    binding::raise(PyExc_RuntimeError, "this search has not been fitted yet");
}

}  // namespace native::quorra::output
