// A time budget measured on the monotonic clock. Relaxable, it is the
// restart rule: each pass gets `limit` seconds, and relaxation restarts the
// clock. Not relaxable, it is the hard time limit of the whole search.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.hpp"
#include "quorra/algorithms/optimal/rules/stateful_rule.hpp"

namespace quorra::algorithms::optimal::rules {

class TimeLimitRule final : public StatefulRule {
public:
    TimeLimitRule(platform::Instant start, double limit, bool relaxable,
                  RuleState state = RuleState::Inactive, std::uint8_t priority = 100)
        : StatefulRule(priority, 0, state, relaxable), start_(start), limit_(limit) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override;
    [[nodiscard]] std::string description() const override { return "Time limit rule"; }
    // Activation starts the budget afresh.
    void activate() override {
        StatefulRule::activate();
        start_ = platform::now();
    }
    void relax() override {
        if (is_relaxable()) {
            start_ = platform::now();
        }
    }
    void reset() override { start_ = platform::now(); }

    [[nodiscard]] platform::Instant start() const { return start_; }
    [[nodiscard]] double limit() const { return limit_; }
    // Seconds since `start`, 0.0 while the clock reads earlier than it.
    [[nodiscard]] double elapsed_seconds() const { return platform::seconds_since(start_); }
    // Whether the rule is active and its budget is spent: the test behind
    // its cut. A limit of +infinity or NaN is never reached.
    [[nodiscard]] bool limit_reached() const { return limit_reached_at(platform::now()); }
    // The same test with the clock reading `now` taken by the caller.
    [[nodiscard]] bool limit_reached_at(platform::Instant now) const {
        return is_active() && platform::seconds_between(start_, now) >= limit_;
    }

private:
    platform::Instant start_;
    double limit_;
};

}  // namespace quorra::algorithms::optimal::rules
