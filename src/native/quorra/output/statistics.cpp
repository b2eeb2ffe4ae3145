// The record's fields into the dict; n_samples comes before n_features there,
// the reverse of the record's order.
#include "native/quorra/output/statistics.hpp"

#include "native/binding/convert.hpp"
#include "native/binding/dict.hpp"
#include "native/binding/error.hpp"

namespace native::quorra::output {

namespace {

// Turns one search record into a Python dict, converting and inserting a field at a time. Each
// converted value is a temporary that lives until its insertion returns, and the dict is handed to
// the caller only once every field is in.
void insert(PyObject* dict, const char* key, const binding::Ref& value) { binding::set_item(dict, key, value); }

}  // namespace

binding::Ref statistics(const ::quorra::algorithms::optimal::dl85::SearchStatistics& record) {
    binding::Ref dict = binding::new_dict();
    // A Python dict iterates in insertion order, so moving one of these lines changes the key
    // order that callers see.
    insert(dict.get(), "error", binding::to_python(record.error));
    insert(dict.get(), "duration", binding::to_python(record.duration));
    insert(dict.get(), "cache_size", binding::to_python(record.cache_size));
    insert(dict.get(), "cache_hits", binding::to_python(record.cache_hits));
    insert(dict.get(), "restarts", binding::to_python(record.restarts));
    insert(dict.get(), "sibling_pruning", binding::to_python(record.sibling_pruning));
    insert(dict.get(), "search_space_size", binding::to_python(record.search_space_size));
    insert(dict.get(), "n_samples", binding::to_python(record.n_samples));
    insert(dict.get(), "n_features", binding::to_python(record.n_features));
    return dict;
}

}  // namespace native::quorra::output
