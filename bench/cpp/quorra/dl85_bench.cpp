// DL8.5 on real data: every data set of a folder (one row per line: label,
// then 0/1 features), depths 2, 3 and 4, under every option setting that
// claims optimality. Prints time, error, cache_size and search_space_size per
// run, with the number of nodes the depth-2 solver solved and of those
// answered from the row-set table, and flags a data set and depth whose
// settings disagree on the error (a free consistency check: they must all
// find the same optimum).
//
// With --memory, each run is followed by a line with the bytes held by the
// trie's nodes and child links and by the row-set table at its end.
//
// Usage: bench_dl85_bench [--time-limit S (120)] [--depth D (any; 2-4 when
// not given)] [--setting NAME] [--memory]
// [FILE-OR-FOLDER ...] (without files, those of $VELLIC_BENCH_BINARY_DATA)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../data_files.hpp"
#include "binary_data.hpp"
#include "platform/clock.hpp"
#include "platform/invariant.hpp"
#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/common/heuristics/information_gain.hpp"
#include "quorra/algorithms/common/heuristics/no_heuristic.hpp"
#include "quorra/algorithms/optimal/dl85/builder.hpp"
#include "quorra/algorithms/optimal/dl85/dl85.hpp"
#include "quorra/cover/cover.hpp"

namespace {

using namespace quorra;
using algorithms::optimal::dl85::DL85;
using algorithms::optimal::dl85::DL85Builder;

// Runs one search for each combination of data file, depth and setting, and turns any disagreement
// into exit status 1. main first settles the arguments into a sorted file list; each combination
// then gets a new cover and a new DL85 from make_search, so no run starts with the cache of an
// earlier one. Errors are compared only within one file and depth, and only among runs that stayed
// inside the time limit, since a stopped search has not proved its optimum. The flags of a Setting
// take effect only through make_search, so a new flag needs a line there as well as a column in
// the table.
struct Setting {
    const char* name;
    // The table fills these flags by position and they are all bool, so reordering them would
    // compile and silently change what each setting name means.
    bool fast_d2;
    bool similarity_lb;
    bool dynamic_branching;
    bool always_sort;
    bool information_gain;
};

// The Python defaults are "defaults"; the others switch accelerations off
// one by one. Each claims the optimum.
const Setting settings[] = {
    {"defaults", true, true, true, true, false},
    {"defaults+infogain", true, true, true, true, true},
    {"fast_d2", true, false, false, false, false},
    {"fast_d2+similarity", true, true, false, false, false},
    {"fast_d2+dynamic", true, false, true, false, false},
    {"plain", false, false, false, false, false},
    {"no_fast_d2", false, true, true, true, false},
};

// Settings differ only in four builder flags and the heuristic. Minimum support, cache type and
// error function are the same for all of them, so they cannot explain a difference in error
// between two rows.
DL85 make_search(const Setting& s, std::uint64_t depth, double time_limit) {
    namespace errors = algorithms::common::errors;
    namespace heuristics = algorithms::common::heuristics;
    // Held by the base type so that either branch can fill it; ownership then moves into the
    // builder.
    std::unique_ptr<heuristics::Heuristic> heuristic;
    if (s.information_gain) {
        heuristic = std::make_unique<heuristics::InformationGain>();
    } else {
        heuristic = std::make_unique<heuristics::NoHeuristic>();
    }
    // The parts are passed as unique_ptr, so two searches cannot share one. The native error is
    // made twice because the depth-2 minimizer owns its own instance.
    auto built = DL85Builder()
                     .with_max_depth(depth)
                     .with_min_sup(1)
                     .with_time_limit(time_limit)
                     .with_always_sort(s.always_sort)
                     .with_fast_d2(s.fast_d2)
                     .with_similarity_lb(s.similarity_lb)
                     .with_dynamic_branching(s.dynamic_branching)
                     .with_cache(std::make_unique<caching::trie::Trie>())
                     .with_heuristic(std::move(heuristic))
                     .with_depth2_search(std::make_unique<DL85::ErrorMinimizer>(std::make_unique<errors::NativeError>()))
                     .with_error_function(std::make_unique<errors::NativeError>())
                     .build();
    // Every part is given above, so a refusal is a fault of this program.
    platform::require(built.has_value(), built ? "" : algorithms::optimal::dl85::message(built.error()).c_str());
    return std::move(*built);
}

}  // namespace

int main(int argc, char** argv) {
    double time_limit = 120.0;
    std::uint64_t only_depth = 0;
    std::string only_setting;
    bool memory = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--time-limit" && i + 1 < argc) {
            time_limit = std::stod(argv[++i]);
        } else if (arg == "--depth" && i + 1 < argc) {
            only_depth = std::stoull(argv[++i]);
        } else if (arg == "--memory") {
            memory = true;
        } else if (arg == "--setting" && i + 1 < argc) {
            only_setting = argv[++i];
        } else {
            inputs.emplace_back(arg);
        }
    }
    const auto files = bench::find_data(std::move(inputs), bench::binary_data_variable);
    if (!files) {
        return 2;
    }

    int mismatches = 0;
    int read = 0;
    std::printf("%-20s %6s %5s %5s %-19s %10s %8s %12s %14s %9s %9s %s\n", "data", "rows", "feats", "depth",
                "setting", "seconds", "error", "cache_size", "search_space", "d2_solved", "d2_reused", "status");
    for (const auto& file : *files) {
        bench::BinaryData data;
        if (!bench::read_data(file, data)) {
            bench::skipped(file);
            continue;
        }
        ++read;
        const std::uint64_t last_depth = only_depth > 4 ? only_depth : 4;
        for (std::uint64_t depth = 2; depth <= last_depth; ++depth) {
            if (only_depth != 0 && depth != only_depth) {
                continue;
            }
            double agreed = std::numeric_limits<double>::quiet_NaN();
            bool disagree = false;
            for (const Setting& s : settings) {
                if (!only_setting.empty() && only_setting != s.name) {
                    continue;
                }
                cover::Cover cover = bench::make_cover(data);
                DL85 search = make_search(s, depth, time_limit);
                const platform::Stopwatch watch;
                search.partial_fit(cover);
                const double seconds = watch.elapsed_seconds();
                const bool timed_out = search.hard_time_limit().elapsed_seconds() >= time_limit;
                const double error = search.tree().nodes.empty() ? -1.0 : search.tree().nodes[0].error;
                if (!timed_out) {
                    if (agreed != agreed) {
                        agreed = error;
                    } else if (error != agreed) {
                        disagree = true;
                    }
                }
                const auto& stats = search.statistics();
                const auto& depth2 = search.depth2_counts();
                std::printf("%-20s %6zu %5zu %5llu %-19s %10.3f %8.0f %12llu %14llu %9llu %9llu %s\n",
                            data.name.c_str(), data.n_rows, data.n_features, static_cast<unsigned long long>(depth),
                            s.name, seconds, error, static_cast<unsigned long long>(stats.cache_size),
                            static_cast<unsigned long long>(stats.search_space_size),
                            static_cast<unsigned long long>(depth2.solved),
                            static_cast<unsigned long long>(depth2.reused), timed_out ? "time_limit" : "optimal");
                if (memory) {
                    const auto mib = [](std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); };
                    std::printf("  memory MiB: trie nodes %.1f, child links %.1f, row-set table %.1f\n",
                                mib(search.cache().node_bytes()), mib(search.cache().link_bytes()),
                                mib(search.row_set_bytes()));
                }
                std::fflush(stdout);
            }
            if (disagree) {
                mismatches += 1;
                std::printf("MISMATCH %s depth %llu: optimal settings disagree on the error\n", data.name.c_str(),
                            static_cast<unsigned long long>(depth));
            }
        }
    }
    if (read == 0) {
        return bench::nothing_read();
    }
    return mismatches == 0 ? 0 : 1;
}
