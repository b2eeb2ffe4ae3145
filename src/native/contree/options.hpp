// RawConTree's two option strings, `split_selection` and `budget_schedule`.
// Unlike the binary-feature classes, which match their option strings
// exactly, they are forgiving about what users type: white space around the
// word and capital letters do not count. Only Unicode white space at either
// end is removed and only ASCII letters are lower-cased, so that the word
// shown in a refusal is recognisably what was given.
#pragma once

#include <string>
#include <string_view>

#include "native/contree/core.hpp"

namespace native::contree {

// `text` without Unicode white space (the White_Space property) at either
// end, with A-Z lower-cased and every other character left as it is.
// `text` is UTF-8.
std::string fold_option(std::string_view text);

// "mid", "first" or "random" after folding; ValueError
// "unknown split selection strategy `{folded}` (expected one of: mid, first, random)".
core::SplitSelection split_selection(std::string_view text);

// "diagonal" or "square" after folding; ValueError
// "unknown budget schedule `{folded}` (expected one of: diagonal, square)".
core::BudgetScheduleKind budget_schedule(std::string_view text);

}  // namespace native::contree
