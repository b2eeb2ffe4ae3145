// The fixed texts of the tree refusals.
#include "contree/tree/tree_error.hpp"

namespace contree::tree {

// Builds the text by kind, reading the shared number slots as that kind's factory filled them:
// value_count(7, 3) gives "7 values is not a whole number of rows of 3 features".
std::string TreeError::message() const {
    using std::to_string;
    switch (kind_) {
        case Kind::Empty:
            return "the tree is empty";
        case Kind::InvalidNode:
            return "node " + to_string(fields_[0]) + ": " + std::string(reason_);
        case Kind::FeatureOutOfRange:
            return "node " + to_string(fields_[0]) + " tests feature " + to_string(fields_[1]) +
                   ", but the instance has " + to_string(fields_[2]);
        case Kind::ValueCount:
            return to_string(fields_[0]) + " values is not a whole number of rows of " + to_string(fields_[1]) +
                   " features";
    }
    // Reached only if kind_ holds no listed enumerator, since each case returns.
    return "the tree is empty";
}

}  // namespace contree::tree
