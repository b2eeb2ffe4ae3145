// Times the continuous searches on the data files: ConTree at depths 2 and
// 3 (time, error, cache size and the solver counters), then ConTree-LDS
// beside it (time to its first tree and to its proven optimum). Each figure
// is the best of a few runs, the machine being shared.
//
// Usage: bench_contree_bench [--depths 2,3] [--repeats 3] [--max-time S]
// [--lds] [FILE-OR-FOLDER ...] (without files, those of
// $VELLIC_BENCH_CONTINUOUS_DATA)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../data_files.hpp"
#include "continuous_data.hpp"
#include "contree/algorithms/continuous_tree/con_tree.hpp"
#include "contree/algorithms/contree_lds/contree_lds.hpp"
#include "contree/common/saturating.hpp"
#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/data_view.hpp"
#include "platform/clock.hpp"

namespace {

using contree::algorithms::SplitSelection;
using contree::algorithms::continuous_tree::ConTree;
using contree::algorithms::shared::status_text;
using contree::algorithms::contree_lds::ConTreeLds;
using contree::data::view::DataView;

// Turns the command line into Options, then runs every depth on every readable file and prints one
// row per file and depth. Each repeat builds a new search and a new root view, and only the search
// calls are timed. ConTree runs first; with --lds, ConTreeLds is then driven pass by pass on the
// same dataset and its columns are added to the same row. Times are minimums over the repeats,
// while errors, counters and statuses come from the last one.
struct Options {
    std::vector<std::uint64_t> depths{2, 3};
    int repeats = 3;
    bool lds = false;
    double max_time = 600.0;
    std::vector<std::filesystem::path> files;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--depths") == 0 && i + 1 < argc) {
            o.depths.clear();
            for (char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                o.depths.push_back(std::strtoull(p, &end, 10));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc) {
            o.repeats = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--max-time") == 0 && i + 1 < argc) {
            o.max_time = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--lds") == 0) {
            o.lds = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    auto files = bench::find_data(std::move(rest), bench::continuous_data_variable);
    if (!files) {
        return std::nullopt;
    }
    o.files = std::move(*files);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parse(argc, argv);
    if (!parsed) {
        return 2;
    }
    const Options& options = *parsed;
    std::printf("%-10s %6s %3s %2s %9s %6s %9s %10s %10s %-10s", "data", "rows", "ft", "d", "s (best)", "error",
                "cache", "general", "special", "status");
    if (options.lds) {
        std::printf(" %9s %6s %9s %6s %-10s", "lds first", "error", "lds opt", "passes", "status");
    }
    std::printf("\n");
    int read = 0;
    for (const auto& path : options.files) {
        bench::ContinuousData data;
        if (!bench::read_continuous(path, data)) {
            bench::skipped(path);
            continue;
        }
        ++read;
        auto dataset = contree::data::dataset::Dataset::from_rows(data.values, data.n_features, data.labels);
        if (!dataset) {
            std::printf("%-10s refused: %s\n", data.name.c_str(), dataset.error().message().c_str());
            continue;
        }
        for (const std::uint64_t depth : options.depths) {
            double best = std::numeric_limits<double>::infinity();
            ConTree last(1, depth, options.max_time, contree::common::none, SplitSelection::Mid, 0, false, true);
            for (int r = 0; r < options.repeats; ++r) {
                ConTree search(1, depth, options.max_time, contree::common::none, SplitSelection::Mid, 0, false,
                               true);
                const DataView root = DataView::root(*dataset, false);
                platform::Stopwatch clock;
                search.fit(root);
                best = std::min(best, clock.elapsed_seconds());
                last = std::move(search);
            }
            const auto& s = last.statistics;
            std::printf("%-10s %6llu %3llu %2llu %9.3f %6llu %9llu %10llu %10llu %-10s", data.name.c_str(),
                        static_cast<unsigned long long>(data.n_rows), static_cast<unsigned long long>(data.n_features),
                        static_cast<unsigned long long>(depth), best, static_cast<unsigned long long>(s.error),
                        static_cast<unsigned long long>(s.cache_size),
                        static_cast<unsigned long long>(s.general_solver_calls),
                        static_cast<unsigned long long>(s.specialized_solver_calls), status_text(last.status));
            if (options.lds) {
                double first_best = std::numeric_limits<double>::infinity();
                double end_best = std::numeric_limits<double>::infinity();
                std::uint64_t first_error = 0;
                std::uint64_t end_error = 0;
                int n_passes = 0;
                const char* status = "";
                for (int r = 0; r < options.repeats; ++r) {
                    ConTreeLds search(1, depth, contree::common::none, SplitSelection::Mid, 0, options.max_time, false,
                                      true);
                    const DataView root = DataView::root(*dataset, false);
                    platform::Stopwatch clock;
                    bool finished = search.partial_fit(root);
                    first_best = std::min(first_best, clock.elapsed_seconds());
                    first_error = search.statistics.error;
                    n_passes = 1;
                    while (!finished) {
                        finished = search.partial_fit(root);
                        ++n_passes;
                    }
                    end_best = std::min(end_best, clock.elapsed_seconds());
                    end_error = search.statistics.error;
                    status = status_text(search.status);
                }
                std::printf(" %9.3f %6llu %9.3f %6d %-10s", first_best, static_cast<unsigned long long>(first_error),
                            end_best, n_passes, status);
                (void)end_error;
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return read == 0 ? bench::nothing_read() : 0;
}
