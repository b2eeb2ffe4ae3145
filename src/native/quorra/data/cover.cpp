// The conversion: one pass over the feature matrix through its strides, in
// row-major order so that the first bad value reported is the first in that
// order, then one pass over the labels.
//
// Every input value is read exactly once, and what is checked is what is
// used: another thread or process may write the arrays meanwhile (a shared
// memory buffer, a NumPy copy running without the interpreter lock), and a
// value read again could differ from the one that passed its check. A row's
// values are kept as read, so a bad one is reported as it was read; the
// labels are kept as read for the class checks and the class bitsets.
//
// Classes are checked for gaps before their bitsets exist: a label far above
// the row count (y = [0, 2**62]) would otherwise ask for one bitset per class
// up to it. With n labels some class below n + 1 is missing whenever k > n,
// so marking the classes below min(k, n) finds the smallest gap with n bits.
#include "native/quorra/data/cover.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "native/binding/error.hpp"
#include "platform/invariant.hpp"

namespace native::quorra::data {

namespace {

using ::quorra::bitsets::Bitset;

// The first value of row r, as read, that is neither 0 nor 1, as the failure.
CoverError bad_value_in_row(std::span<const double> row, std::uint64_t r) {
    for (std::size_t c = 0; c < row.size(); ++c) {
        const double v = row[c];
        if (v != 0.0 && v != 1.0) {
            return CoverError::feature_value(v, r, c);
        }
    }
    platform::broken_invariant("Row flagged without a bad value");
}

std::expected<std::vector<Bitset>, CoverError> feature_bitsets(const Features& x) {
    const auto n = static_cast<std::uint64_t>(x.rows());
    const auto m = static_cast<std::uint64_t>(x.columns());
    std::vector<Bitset> features(static_cast<std::size_t>(m), Bitset(n));
    if (n == 0 || m == 0) {
        return features;
    }
    // The hot loop. Values are tested without branches (a branch on each
    // value mispredicts on mixed data); each column collects the bits of a
    // block of 64 rows in a word, which then goes into its bitset. The row's
    // values stay in `values` as read, where a row with a bad value is
    // scanned again for the first one.
    std::vector<Bitset::Word> block(static_cast<std::size_t>(m), 0);
    std::vector<double> values(static_cast<std::size_t>(m));
    const Py_ssize_t column_stride = x.stride(1);
    const std::byte* row = x.data();
    for (std::uint64_t r = 0; r < n; ++r, row += x.stride(0)) {
        const unsigned bit = static_cast<unsigned>(r % Bitset::word_bits);
        const std::byte* cell = row;
        bool bad = false;
        for (std::size_t c = 0; c < block.size(); ++c, cell += column_stride) {
            const double v = binding::load<double>(cell);
            values[c] = v;
            const bool one = v == 1.0;
            bad |= !one & (v != 0.0);  // also NaN; -0.0 equals 0.0
            block[c] |= static_cast<Bitset::Word>(one) << bit;
        }
        if (bad) [[unlikely]] {
            return std::unexpected(bad_value_in_row(values, r));
        }
        if (bit == Bitset::word_bits - 1 || r + 1 == n) {
            const auto w = static_cast<std::size_t>(r / Bitset::word_bits);
            for (std::size_t c = 0; c < block.size(); ++c) {
                features[c].or_word(w, block[c]);
                block[c] = 0;
            }
        }
    }
    return features;
}

std::expected<std::vector<Bitset>, CoverError> class_bitsets(const Labels& y, std::uint64_t n) {
    const auto length = static_cast<std::uint64_t>(y.size());
    if (length != n) {
        return std::unexpected(CoverError::label_count(n, length));
    }
    // The labels as read, each kept as min(label, n): a label of n or more
    // matters only as being at least n (some class below n is then missing),
    // and n fits in 32 bits.
    std::vector<std::uint32_t> labels(static_cast<std::size_t>(n));
    std::int64_t largest = -1;
    for (std::uint64_t r = 0; r < n; ++r) {
        const std::int64_t label = y[static_cast<Py_ssize_t>(r)];
        if (label < 0) {
            return std::unexpected(CoverError::negative_label(label));
        }
        largest = std::max(largest, label);
        labels[static_cast<std::size_t>(r)] =
            static_cast<std::uint32_t>(std::min(static_cast<std::uint64_t>(label), n));
    }
    // k fits: largest is at most 2^63 - 1.
    const std::uint64_t k = static_cast<std::uint64_t>(largest) + 1;

    const std::uint64_t marked = std::min(k, n);
    std::vector<bool> present(static_cast<std::size_t>(marked), false);
    for (const std::uint32_t label : labels) {
        if (label < marked) {
            present[label] = true;
        }
    }
    const auto gap = std::find(present.begin(), present.end(), false);
    if (gap != present.end()) {
        return std::unexpected(CoverError::missing_class(static_cast<std::uint64_t>(gap - present.begin())));
    }

    // No gap below min(k, n): every class 0..k-1 occurs, so k <= n and
    // every kept label is below k.
    std::vector<Bitset> classes(static_cast<std::size_t>(k), Bitset(n));
    for (std::uint64_t r = 0; r < n; ++r) {
        classes[labels[static_cast<std::size_t>(r)]].set(r);
    }
    return classes;
}

}  // namespace

std::expected<::quorra::cover::Cover, CoverError> convert(const Features& x, const Labels* y) {
    const auto n = static_cast<std::uint64_t>(x.rows());
    if (n > max_rows) {
        return std::unexpected(CoverError::too_many_rows(n));
    }
    if (static_cast<std::uint64_t>(x.columns()) > max_features) {
        return std::unexpected(CoverError::too_many_features(static_cast<std::uint64_t>(x.columns())));
    }
    auto features = feature_bitsets(x);
    if (!features) {
        return std::unexpected(features.error());
    }
    std::vector<Bitset> classes;
    if (y != nullptr) {
        auto labels = class_bitsets(*y, n);
        if (!labels) {
            return std::unexpected(labels.error());
        }
        classes = std::move(*labels);
    }
    return ::quorra::cover::Cover(std::move(*features), std::move(classes), n);
}

::quorra::cover::Cover cover(const Features& x, const Labels* y) {
    auto converted = convert(x, y);
    if (!converted) {
        binding::raise(PyExc_ValueError, converted.error().message());
    }
    return std::move(*converted);
}

}  // namespace native::quorra::data
