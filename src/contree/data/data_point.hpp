// One value of one feature of one training row, as the sorted feature lists
// of a dataset hold it. The label rides along so that a walk over a feature's
// value order sees each row's class without a second lookup.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace contree::data {

struct DataPoint {
    std::uint64_t index = 0;
    double value = 0.0;
    std::uint64_t unique_value_index = std::numeric_limits<std::uint64_t>::max();
    double label = 0.0;

    // The row's class: the stored label truncated toward zero, saturating at
    // both ends (a NaN counts as 0).
    [[nodiscard]] std::uint64_t class_index() const {
        if (!(label > 0.0)) {
            return 0;
        }
        if (label >= 18446744073709551616.0) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        return static_cast<std::uint64_t>(label);
    }

    // The IEEE total order of finite values: -0.0 before +0.0.
    [[nodiscard]] bool lt(const DataPoint& other) const { return order_key(value) < order_key(other.value); }

    // A key whose unsigned order is the total order of doubles.
    [[nodiscard]] static std::uint64_t order_key(double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
    }

    // The value whose order_key is `key`.
    [[nodiscard]] static double value_of_key(std::uint64_t key) {
        return std::bit_cast<double>((key >> 63) != 0 ? key & ~(std::uint64_t{1} << 63) : ~key);
    }

    friend bool operator==(const DataPoint&, const DataPoint&) = default;
};

}  // namespace contree::data
