// Why a continuous-feature tree is not usable. Only the empty tree and the
// invalid node arise in this system; the other two kinds keep their texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace contree::tree {

class TreeError {
public:
    enum class Kind : std::uint8_t {
        Empty = 0,
        InvalidNode = 1,
        FeatureOutOfRange = 2,
        ValueCount = 3,
    };

    static TreeError empty() { return {Kind::Empty, 0, 0, 0, ""}; }
    // `reason` must be a string with static storage.
    static TreeError invalid_node(std::uint64_t node, const char* reason) {
        return {Kind::InvalidNode, node, 0, 0, reason};
    }
    static TreeError feature_out_of_range(std::uint64_t node, std::uint64_t feature, std::uint64_t features) {
        return {Kind::FeatureOutOfRange, node, feature, features, ""};
    }
    static TreeError value_count(std::uint64_t values, std::uint64_t features) {
        return {Kind::ValueCount, values, features, 0, ""};
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::uint64_t field(int i) const { return fields_[i]; }
    [[nodiscard]] std::string_view reason() const { return reason_; }

    [[nodiscard]] std::string message() const;

    friend bool operator==(const TreeError& a, const TreeError& b) {
        return a.kind_ == b.kind_ && a.fields_[0] == b.fields_[0] && a.fields_[1] == b.fields_[1] &&
               a.fields_[2] == b.fields_[2] && a.reason() == b.reason();
    }

private:
    TreeError(Kind kind, std::uint64_t a, std::uint64_t b, std::uint64_t c, const char* reason)
        : kind_(kind), fields_{a, b, c}, reason_(reason) {}

    Kind kind_;
    std::uint64_t fields_[3];
    const char* reason_;
};

}  // namespace contree::tree
