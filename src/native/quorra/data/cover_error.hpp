// Why training data cannot become a cover, with the fixed text shown to the
// Python caller as a ValueError. The checks run in the order of the kinds:
// row count, feature count, feature values, label count, negative labels, missing classes.
#pragma once

#include <cstdint>
#include <string>

namespace native::quorra::data {

// The most rows a cover can count: its row counts are summed in 32 bits.
inline constexpr std::uint64_t max_rows = 4294967295ULL;
// The most features a search can test: the trie keeps a node's test in 30
// bits, one value of which means "no test".
inline constexpr std::uint64_t max_features = (std::uint64_t{1} << 30) - 1;

class CoverError {
public:
    enum class Kind : std::uint8_t { too_many_rows, too_many_features, feature_value, label_count, negative_label, missing_class };

    static CoverError too_many_rows(std::uint64_t rows) { return {Kind::too_many_rows, rows, 0, 0, 0.0}; }
    static CoverError too_many_features(std::uint64_t features) {
        return {Kind::too_many_features, features, 0, 0, 0.0};
    }
    static CoverError feature_value(double value, std::uint64_t row, std::uint64_t column) {
        return {Kind::feature_value, row, column, 0, value};
    }
    static CoverError label_count(std::uint64_t rows, std::uint64_t labels) {
        return {Kind::label_count, rows, labels, 0, 0.0};
    }
    static CoverError negative_label(std::int64_t label) { return {Kind::negative_label, 0, 0, label, 0.0}; }
    static CoverError missing_class(std::uint64_t label) { return {Kind::missing_class, label, 0, 0, 0.0}; }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::string message() const;

private:
    CoverError(Kind kind, std::uint64_t first, std::uint64_t second, std::int64_t label, double value)
        : kind_(kind), first_(first), second_(second), label_(label), value_(value) {}

    Kind kind_;
    std::uint64_t first_;
    std::uint64_t second_;
    std::int64_t label_;
    double value_;
};

}  // namespace native::quorra::data
