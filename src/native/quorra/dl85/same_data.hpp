// A RawDL85 object's search belongs to the data of its first pass: its
// cache holds that data's itemsets with their errors, and its root order
// that data's feature indices. A later fit continues the search only on the
// same data; other data would index past the first data's features or reuse
// errors computed for other rows, so they are refused before any pass.
#pragma once

#include <optional>
#include <string>

#include "quorra/cover/cover.hpp"

namespace native::quorra::dl85 {

// Why `fresh` is not the data `first` holds (shape, then class count, then
// content), or nullopt when the two are the same: equal covers, whatever the
// memory layout of the arrays they came from.
std::optional<std::string> data_mismatch(const ::quorra::cover::Cover& first, const ::quorra::cover::Cover& fresh);

}  // namespace native::quorra::dl85
