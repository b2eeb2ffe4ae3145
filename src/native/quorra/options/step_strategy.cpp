// Matched exactly: case and white space count.
#include "native/quorra/options/step_strategy.hpp"

#include "native/quorra/options/unknown.hpp"
#include "quorra/algorithms/optimal/rules/exponential_step.hpp"
#include "quorra/algorithms/optimal/rules/luby_step.hpp"
#include "quorra/algorithms/optimal/rules/monotonic_step.hpp"

namespace native::quorra::options {

// Chooses the concrete strategy class by name and returns it as the common base type, so the
// caller owns it without knowing which one it got. `base` goes to the constructor as given, with
// no range check here.
std::unique_ptr<::quorra::algorithms::optimal::rules::StepStrategy> step_strategy(std::string_view name,
                                                                                  std::uint64_t base) {
    namespace core = ::quorra::algorithms::optimal::rules;
    if (name == "monotonic") {
        return std::make_unique<core::Monotonic>(base);
    }
    if (name == "exponential") {
        return std::make_unique<core::Exponential>(base);
    }
    if (name == "luby") {
        return std::make_unique<core::Luby>(base);
    }
    // Raises, so no path returns an empty pointer. The list of names is plain text apart from the
    // tests above, and a new strategy has to be added to both.
    unknown("step_strategy", name, "monotonic, exponential, luby");
}

}  // namespace native::quorra::options
