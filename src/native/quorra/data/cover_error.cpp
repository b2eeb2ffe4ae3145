// The texts of the conversion failures.
#include "native/quorra/data/cover_error.hpp"

#include "native/binding/text.hpp"
#include "native/quorra/data/value_text.hpp"

namespace native::quorra::data {

std::string CoverError::message() const {
    using binding::text;
    switch (kind_) {
        case Kind::too_many_rows:
            return text("X has ", first_, " rows, but the binary-feature searches count at most ", max_rows);
        case Kind::too_many_features:
            return text("X has ", first_, " features, but the binary-feature searches test at most ", max_features);
        case Kind::feature_value:
            return text("features must be 0 or 1, found ", value_text(value_), " at row ", first_, ", column ",
                        second_);
        case Kind::label_count:
            return text("X has ", first_, " rows but y has ", second_, " labels");
        case Kind::negative_label:
            return text("labels must be encoded as 0..k-1, found ", label_);
        case Kind::missing_class:
            return text("labels must be encoded as 0..k-1, but no row has label ", first_);
    }
    return "invalid training data";
}

}  // namespace native::quorra::data
