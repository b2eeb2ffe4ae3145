// The benchmarks' reader of continuous data files: one row per line, the
// label first, then the float features, white-space separated. Rows of
// uneven length or a field that is not a number are refused; labels, any
// integers, are renumbered 0 .. n_classes - 1 in increasing order.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct ContinuousData {
    std::string name;
    std::uint64_t n_rows = 0;
    std::uint64_t n_features = 0;
    std::vector<double> values;         // row-major
    std::vector<std::uint64_t> labels;  // dense 0 .. n_classes - 1
    std::uint64_t n_classes = 0;
};

inline bool read_continuous(const std::filesystem::path& path, ContinuousData& data) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    std::vector<long long> raw;
    std::map<long long, std::uint64_t> classes;
    data = ContinuousData{};
    while (std::getline(in, line)) {
        const char* p = line.c_str();
        char* end = nullptr;
        const long long label = std::strtoll(p, &end, 10);
        if (end == p) {
            continue;  // blank line
        }
        p = end;
        std::uint64_t count = 0;
        while (true) {
            const double v = std::strtod(p, &end);
            if (end == p) {
                break;
            }
            data.values.push_back(v);
            ++count;
            p = end;
        }
        while (*p == ' ' || *p == '\t' || *p == '\r') {
            ++p;
        }
        if (*p != '\0' || count == 0 || (!raw.empty() && count != data.n_features)) {
            return false;
        }
        data.n_features = count;
        raw.push_back(label);
        classes.emplace(label, 0);
    }
    if (raw.empty()) {
        return false;
    }
    std::uint64_t next = 0;
    for (auto& [label, index] : classes) {
        index = next++;
    }
    data.labels.reserve(raw.size());
    for (const long long label : raw) {
        data.labels.push_back(classes[label]);
    }
    data.name = path.stem().string();
    data.n_rows = raw.size();
    data.n_classes = classes.size();
    return true;
}

}  // namespace bench
