// The failures of the depth-2 solvers and of LGDT, passed up as error
// results. Two kinds carry a number that their message shows.
#pragma once

#include <cstdint>
#include <string>

namespace quorra::algorithms::common::types {

class FitError {
public:
    enum class Kind : std::uint8_t {
        InvalidDepth = 0,
        InvalidMinSupport = 1,
        EmptyCandidates = 2,
        AlgorithmFailure = 3,
        InsufficientData = 4,
        EmptyTree = 5,
        // A caller's stop check (or time limit) ended the search early.
        Stopped = 6,
    };

    static FitError invalid_depth(std::uint64_t depth) { return {Kind::InvalidDepth, depth}; }
    static FitError invalid_min_support(std::uint64_t threshold) { return {Kind::InvalidMinSupport, threshold}; }
    static FitError empty_candidates() { return {Kind::EmptyCandidates, 0}; }
    static FitError algorithm_failure() { return {Kind::AlgorithmFailure, 0}; }
    static FitError insufficient_data() { return {Kind::InsufficientData, 0}; }
    static FitError empty_tree() { return {Kind::EmptyTree, 0}; }
    static FitError stopped() { return {Kind::Stopped, 0}; }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The depth or threshold of the first two kinds; 0 for the others.
    [[nodiscard]] std::uint64_t payload() const { return payload_; }

    [[nodiscard]] std::string message() const {
        switch (kind_) {
            case Kind::InvalidDepth:
                return "Invalid depth: " + std::to_string(payload_);
            case Kind::InvalidMinSupport:
                return "Invalid minimum support threshold: " + std::to_string(payload_);
            case Kind::EmptyCandidates:
                return "Empty candidates list found";
            case Kind::AlgorithmFailure:
                return "Error in algorithm execution";
            case Kind::InsufficientData:
                return "Insufficient data for training";
            case Kind::EmptyTree:
                return "Search produced an empty tree";
            case Kind::Stopped:
                return "Search stopped before it finished";
        }
        return "Error in algorithm execution";
    }

    friend bool operator==(const FitError&, const FitError&) = default;

private:
    FitError(Kind kind, std::uint64_t payload) : kind_(kind), payload_(payload) {}

    Kind kind_;
    std::uint64_t payload_;
};

}  // namespace quorra::algorithms::common::types
