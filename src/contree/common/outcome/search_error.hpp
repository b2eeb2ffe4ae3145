// The failure of a continuous search call, as a value: a parameter or data
// refusal of the check before a search, or a result tree that is not usable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "contree/data/dataset/dataset_error.hpp"
#include "contree/tree/tree_error.hpp"

namespace contree::common::outcome {

// Carries one failure as a kind plus the payload that belongs to it. The static factories are the
// way in: they set the kind through the private constructor and then fill only the matching
// payload, so the other fields keep their defaults. message and the accessors read that state
// back, and message leaves the wording of dataset and tree failures to the wrapped error.
class SearchError {
public:
    enum class Kind : std::uint8_t {
        NoInstances = 0,
        NoFeatures = 1,
        NotPrepared = 2,
        InvalidParameter = 3,
        Dataset = 4,
        InvalidTree = 5,
    };

    static SearchError no_instances() { return SearchError(Kind::NoInstances); }
    static SearchError no_features() { return SearchError(Kind::NoFeatures); }
    static SearchError not_prepared() { return SearchError(Kind::NotPrepared); }
    // `name` must be a string with static storage.
    static SearchError invalid_parameter(const char* name, std::string message) {
        SearchError e(Kind::InvalidParameter);
        // Only the pointer is kept, so the name must outlive the error and its copies; the message
        // text is owned by detail_.
        e.name_ = name;
        e.detail_ = std::move(message);
        return e;
    }
    static SearchError dataset(data::dataset::DatasetError error) {
        SearchError e(Kind::Dataset);
        e.dataset_ = error;
        return e;
    }
    static SearchError invalid_tree(tree::TreeError error) {
        SearchError e(Kind::InvalidTree);
        e.tree_ = error;
        return e;
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The parameter's name and the message of InvalidParameter.
    [[nodiscard]] std::string_view name() const { return name_; }
    [[nodiscard]] const std::string& detail() const { return detail_; }
    // Holds a value only for Kind::Dataset; tree_error does the same for Kind::InvalidTree.
    [[nodiscard]] const std::optional<data::dataset::DatasetError>& dataset_error() const { return dataset_; }
    [[nodiscard]] const std::optional<tree::TreeError>& tree_error() const { return tree_; }

    [[nodiscard]] std::string message() const {
        switch (kind_) {
            case Kind::NoInstances:
                return "the dataset has no instances";
            case Kind::NoFeatures:
                return "the dataset has no features";
            case Kind::NotPrepared:
                return "the dataset has not been sorted and indexed; build it with Dataset::from_rows or DataReader";
            case Kind::InvalidParameter:
                return "invalid " + std::string(name_) + ": " + detail_;
            case Kind::Dataset:
                // The dereference relies on dataset() being the one factory that sets this kind,
                // and it fills dataset_ too. The tree case below rests on invalid_tree() in the
                // same way.
                return dataset_->message();
            case Kind::InvalidTree:
                return "the search produced an invalid tree: " + tree_->message();
        }
        // Reached only if kind_ holds a value outside the enumerators.
        return "the dataset has no instances";
    }

    friend bool operator==(const SearchError& a, const SearchError& b) {
        // Names are compared as string views, so equal text at different addresses still matches.
        return a.kind_ == b.kind_ && a.name() == b.name() && a.detail_ == b.detail_ && a.dataset_ == b.dataset_ &&
               a.tree_ == b.tree_;
    }

private:
    explicit SearchError(Kind kind) : kind_(kind) {}

    Kind kind_;
    const char* name_ = "";
    std::string detail_;
    std::optional<data::dataset::DatasetError> dataset_;
    std::optional<tree::TreeError> tree_;
};

}  // namespace contree::common::outcome
