// Why a dataset could not be built from the caller's arrays. Each kind keeps
// the numbers its message shows, so the caller can report the first bad row.
#pragma once

#include <cstdint>
#include <string>

namespace contree::data::dataset {

class DatasetError {
public:
    enum class Kind : std::uint8_t {
        NoRows = 0,
        ShapeMismatch = 1,
        NonFiniteValue = 2,
        LabelOutOfRange = 3,
    };

    static DatasetError no_rows() { return {Kind::NoRows, 0, 0, 0}; }
    static DatasetError shape_mismatch(std::uint64_t values, std::uint64_t rows, std::uint64_t features) {
        return {Kind::ShapeMismatch, values, rows, features};
    }
    static DatasetError non_finite_value(std::uint64_t row, std::uint64_t feature) {
        return {Kind::NonFiniteValue, row, feature, 0};
    }
    static DatasetError label_out_of_range(std::uint64_t row, std::uint64_t label, std::uint64_t rows) {
        return {Kind::LabelOutOfRange, row, label, rows};
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The numbers of the message, in its order; 0 past the kind's own.
    [[nodiscard]] std::uint64_t field(int i) const { return fields_[i]; }

    [[nodiscard]] std::string message() const;

    friend bool operator==(const DatasetError&, const DatasetError&) = default;

private:
    DatasetError(Kind kind, std::uint64_t a, std::uint64_t b, std::uint64_t c) : kind_(kind), fields_{a, b, c} {}

    Kind kind_;
    std::uint64_t fields_[3];
};

}  // namespace contree::data::dataset
