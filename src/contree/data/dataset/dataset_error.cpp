// The fixed texts of the dataset refusals.
#include "contree/data/dataset/dataset_error.hpp"

namespace contree::data::dataset {

// Turns the kind and its stored numbers into one sentence, reading fields_ in the order in which
// the factories filled it.
std::string DatasetError::message() const {
    using std::to_string;
    switch (kind_) {
        case Kind::NoRows:
            return "the dataset has no rows";
        case Kind::ShapeMismatch:
            // The fields are values, rows and features: 7, 2 and 3 give "7 values do not form 2
            // rows of 3 features".
            return to_string(fields_[0]) + " values do not form " + to_string(fields_[1]) + " rows of " +
                   to_string(fields_[2]) + " features";
        case Kind::NonFiniteValue:
            return "row " + to_string(fields_[0]) + ", feature " + to_string(fields_[1]) +
                   ": values must be finite";
        case Kind::LabelOutOfRange:
            return "row " + to_string(fields_[0]) + ": label " + to_string(fields_[1]) + " in a dataset of " +
                   to_string(fields_[2]) + " rows; labels must be a dense encoding starting at 0";
    }
    // Fallback for a kind_ outside the enumerators.
    return "the dataset has no rows";
}

}  // namespace contree::data::dataset
