// White space is recognised on the UTF-8 bytes: every White_Space code point
// is one to three bytes long, and in valid UTF-8 a sequence found at either
// end of the text cannot be part of a longer character.
#include "native/contree/options.hpp"

#include <array>

#include "native/binding/error.hpp"
#include "native/binding/text.hpp"
#include "native/quorra/options/unknown.hpp"

namespace native::contree {

namespace {

// The UTF-8 encodings of the White_Space code points above U+007F.
constexpr std::array<std::string_view, 19> wide_spaces = {
    "\xC2\x85" /* U+0085 */, "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

bool is_narrow_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The byte length of the white space character that `text` starts with (or,
// with `at_end`, ends with); 0 when there is none.
std::size_t space_length(std::string_view text, bool at_end) {
    if (text.empty()) {
        return 0;
    }
    if (is_narrow_space(at_end ? text.back() : text.front())) {
        return 1;
    }
    auto matches = [&](std::string_view space) {
        return at_end ? text.ends_with(space) : text.starts_with(space);
    };
    for (std::string_view space : wide_spaces) {
        if (matches(space)) {
            return space.size();
        }
    }
    return 0;
}

// A lone surrogate, which the str conversion keeps, is shown as \udXXX: the
// message must be valid text.
[[noreturn]] void unknown(std::string_view what, std::string_view folded, std::string_view accepted) {
    binding::raise(PyExc_ValueError, binding::text("unknown ", what, " `", quorra::options::surrogates_escaped(folded),
                                                   "` (expected one of: ", accepted, ")"));
}

}  // namespace

std::string fold_option(std::string_view text) {
    while (std::size_t n = space_length(text, false)) {
        text.remove_prefix(n);
    }
    while (std::size_t n = space_length(text, true)) {
        text.remove_suffix(n);
    }
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

core::SplitSelection split_selection(std::string_view text) {
    const std::string folded = fold_option(text);
    if (folded == "mid") {
        return core::SplitSelection::Mid;
    }
    if (folded == "first") {
        return core::SplitSelection::First;
    }
    if (folded == "random") {
        return core::SplitSelection::Random;
    }
    unknown("split selection strategy", folded, "mid, first, random");
}

core::BudgetScheduleKind budget_schedule(std::string_view text) {
    const std::string folded = fold_option(text);
    if (folded == "diagonal") {
        return core::BudgetScheduleKind::Diagonal;
    }
    if (folded == "square") {
        return core::BudgetScheduleKind::Square;
    }
    unknown("budget schedule", folded, "diagonal, square");
}

}  // namespace native::contree
