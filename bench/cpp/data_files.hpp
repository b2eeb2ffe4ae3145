// Where the benchmarks that need real data find it: the files and folders
// named on the command line, or else those of an environment variable, one
// per kind of data. No folder of any machine is built in: without either,
// the benchmark says so and fails rather than timing nothing.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr const char* binary_data_variable = "VELLIC_BENCH_BINARY_DATA";
inline constexpr const char* continuous_data_variable = "VELLIC_BENCH_CONTINUOUS_DATA";

// Files as given, folders as their *.txt files in name order.
inline std::vector<std::filesystem::path> expand(const std::vector<std::string>& inputs) {
    std::vector<std::filesystem::path> files;
    for (const std::string& input : inputs) {
        const std::filesystem::path path(input);
        if (std::filesystem::is_directory(path)) {
            std::vector<std::filesystem::path> inside;
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.path().extension() == ".txt") {
                    inside.push_back(entry.path());
                }
            }
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        } else {
            files.push_back(path);
        }
    }
    return files;
}

// The data files of `inputs`, else of the variable (paths separated by
// ':'); with neither, a message on stderr and nothing.
inline std::optional<std::vector<std::filesystem::path>> find_data(std::vector<std::string> inputs,
                                                                   const char* variable) {
    if (inputs.empty()) {
        const char* value = std::getenv(variable);
        std::string_view rest = value != nullptr ? value : "";
        while (!rest.empty()) {
            const std::size_t colon = std::min(rest.find(':'), rest.size());
            if (colon > 0) {
                inputs.emplace_back(rest.substr(0, colon));
            }
            rest.remove_prefix(std::min(colon + 1, rest.size()));
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no data: give FILE-OR-FOLDER ... or set %s\n", variable);
        return std::nullopt;
    }
    return expand(inputs);
}

// A file that does not hold this benchmark's kind of data (a folder's notes)
// is named on stderr and skipped; a run that read none fails.
inline void skipped(const std::filesystem::path& path) {
    std::fprintf(stderr, "skipped %s: not a data file of this benchmark\n", path.string().c_str());
}

inline int nothing_read() {
    std::fprintf(stderr, "no readable data file\n");
    return 1;
}

}  // namespace bench
