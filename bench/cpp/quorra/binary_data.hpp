// The benchmarks' reader of binary data files: one row per line, the label
// first, then the 0/1 features. A file with another feature value or with
// rows of uneven length is refused; labels, any integers, are renumbered
// 0 .. n_classes - 1 in increasing order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "quorra/bitsets/bitset.hpp"
#include "quorra/cover/cover.hpp"

namespace bench {

// Parses a text file into rows of 0/1 values with dense labels, then transposes them into the
// bitsets a Cover is built from. read_data must succeed first, since the bitset builders size and
// index everything by the counts it sets. Bit r stands for row r in the feature and class bitsets
// alike, which is what lets them be intersected.
struct BinaryData {
    std::string name;
    std::size_t n_rows = 0;
    std::size_t n_features = 0;
    std::vector<std::vector<char>> rows;
    std::vector<std::uint64_t> labels;  // dense 0 .. n_classes - 1
    std::size_t n_classes = 0;
};

// Expects a freshly constructed data, because rows and labels are appended to it; after a false
// return it may be partly filled. A file that cannot be opened yields no lines and is refused by
// the empty check.
inline bool read_data(const std::filesystem::path& path, BinaryData& data) {
    std::ifstream in(path);
    std::string line;
    std::map<long long, std::uint64_t> classes;
    std::vector<long long> raw;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long long label = 0;
        // Skips blank lines, and any other line that does not start with an integer.
        if (!(fields >> label)) {
            continue;
        }
        std::vector<char> row;
        int value = 0;
        while (fields >> value) {
            if (value != 0 && value != 1) {
                return false;
            }
            row.push_back(static_cast<char>(value));
        }
        if (!data.rows.empty() && row.size() != data.rows.front().size()) {
            return false;
        }
        raw.push_back(label);
        classes.emplace(label, 0);
        data.rows.push_back(std::move(row));
    }
    // Checking the first row is enough, as all later rows were held to its width.
    if (data.rows.empty() || data.rows.front().empty()) {
        return false;
    }
    std::uint64_t next = 0;
    // The map iterates in increasing label order, so raw labels 5, -1, 5 give -1 index 0 and 5
    // index 1, and the stored labels become 1, 0, 1.
    for (auto& [label, index] : classes) {
        index = next++;
    }
    for (long long label : raw) {
        data.labels.push_back(classes[label]);
    }
    data.name = path.stem().string();
    data.n_rows = data.rows.size();
    data.n_features = data.rows.front().size();
    data.n_classes = classes.size();
    return true;
}

inline std::vector<quorra::bitsets::Bitset> feature_bitsets(const BinaryData& data) {
    std::vector<quorra::bitsets::Bitset> features(data.n_features, quorra::bitsets::Bitset(data.n_rows));
    for (std::size_t r = 0; r < data.n_rows; ++r) {
        for (std::size_t f = 0; f < data.n_features; ++f) {
            if (data.rows[r][f] != 0) {
                features[f].set(r);
            }
        }
    }
    return features;
}

// Each row sets one bit in exactly one class, so the class bitsets are disjoint and together cover
// all rows.
inline std::vector<quorra::bitsets::Bitset> class_bitsets(const BinaryData& data) {
    std::vector<quorra::bitsets::Bitset> classes(data.n_classes, quorra::bitsets::Bitset(data.n_rows));
    for (std::size_t r = 0; r < data.n_rows; ++r) {
        classes[data.labels[r]].set(r);
    }
    return classes;
}

inline quorra::cover::Cover make_cover(const BinaryData& data) {
    return quorra::cover::Cover(feature_bitsets(data), class_bitsets(data), data.n_rows);
}

}  // namespace bench
