// The criterion's option strings.
#include "native/quorra/lgdt/criterion.hpp"

#include "native/quorra/options/unknown.hpp"

namespace native::quorra::lgdt {

// Compares the text with each accepted name in turn; a value such as "Error" matches neither and
// reaches the last line, which raises instead of returning a criterion.
Criterion parse_criterion(std::string_view text) {
    if (text == "error") {
        return Criterion::error;
    }
    if (text == "information_gain") {
        return Criterion::information_gain;
    }
    options::unknown("criterion", text, "error, information_gain");
}

}  // namespace native::quorra::lgdt
