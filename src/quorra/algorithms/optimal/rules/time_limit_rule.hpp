// A time budget measured on the monotonic clock. Relaxable, it is the
// restart rule: each pass gets `limit` seconds, and relaxation restarts the
// clock. Not relaxable, it is the hard time limit of the whole search.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.hpp"
#include "quorra/algorithms/optimal/rules/rule.hpp"

namespace quorra::algorithms::optimal::rules {

class TimeLimitRule final : public Rule {
public:
    TimeLimitRule(platform::Instant start, double limit, bool relaxable,
                  RuleState state = RuleState::Inactive, std::uint8_t priority = 100)
        : start_(start), limit_(limit), relaxable_(relaxable), state_(state), priority_(priority) {}

    [[nodiscard]] RuleResult evaluate(const NodeContext& context) const override;
    [[nodiscard]] std::uint8_t priority() const override { return priority_; }
    [[nodiscard]] std::string description() const override { return "Time limit rule"; }
    [[nodiscard]] RuleState state() const override { return state_; }
    [[nodiscard]] bool is_active() const override { return state_ == RuleState::Active; }
    // Activation starts the budget afresh.
    void activate() override {
        state_ = RuleState::Active;
        start_ = platform::now();
    }
    [[nodiscard]] bool is_relaxable() const override { return relaxable_; }
    void deactivate() override { state_ = RuleState::Inactive; }
    void relax() override {
        if (relaxable_) {
            start_ = platform::now();
        }
    }
    void reset() override { start_ = platform::now(); }
    [[nodiscard]] std::uint8_t delay() const override { return 0; }

    [[nodiscard]] platform::Instant start() const { return start_; }
    [[nodiscard]] double limit() const { return limit_; }
    // Seconds since `start`, 0.0 while the clock reads earlier than it.
    [[nodiscard]] double elapsed_seconds() const { return platform::seconds_since(start_); }
    // Whether the rule is active and its budget is spent: the test behind
    // its cut. A limit of +infinity or NaN is never reached.
    [[nodiscard]] bool limit_reached() const { return is_active() && elapsed_seconds() >= limit_; }

private:
    platform::Instant start_;
    double limit_;
    bool relaxable_;
    RuleState state_;
    std::uint8_t priority_;
};

}  // namespace quorra::algorithms::optimal::rules
