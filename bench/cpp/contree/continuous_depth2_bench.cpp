// Times one depth-2 solve of the root of each continuous data set (the hot
// kernel of ConTree and ConTree-LDS): on a few thousand rows and ten
// features it should take milliseconds.
//
// Usage: bench_continuous_depth2_bench [min_sup] [FILE-OR-FOLDER ...]
//   (rows of "label f1 f2 ...", read as continuous_data.hpp reads them;
//   without files, those of $VELLIC_BENCH_CONTINUOUS_DATA)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "../data_files.hpp"
#include "continuous_data.hpp"
#include "contree/algorithms/depth2/contree_depth2.hpp"
#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/data_view.hpp"
#include "platform/clock.hpp"

int main(int argc, char** argv) {
    int first = 1;
    std::uint64_t min_sup = 1;
    if (argc > 1 && std::string(argv[1]).find_first_not_of("0123456789") == std::string::npos) {
        min_sup = std::strtoull(argv[1], nullptr, 10);
        first = 2;
    }
    const auto files = bench::find_data({argv + first, argv + argc}, bench::continuous_data_variable);
    if (!files) {
        return 2;
    }
    std::printf("%-12s %8s %4s %4s %10s %8s %8s %10s\n", "data", "rows", "feat", "cls", "leaf err", "d2 err", "calls",
                "ms (best)");
    int read = 0;
    for (const auto& path : *files) {
        bench::ContinuousData data;
        if (!bench::read_continuous(path, data)) {
            bench::skipped(path);
            continue;
        }
        ++read;
        auto dataset = contree::data::dataset::Dataset::from_rows(data.values, data.n_features, data.labels);
        if (!dataset) {
            std::printf("%-12s refused: %s\n", data.name.c_str(), dataset.error().message().c_str());
            continue;
        }
        const auto root = contree::data::view::DataView::root(*dataset, false);
        std::uint64_t largest = 0;
        for (const std::uint64_t c : root.label_counts) {
            largest = std::max(largest, c);
        }
        const std::uint64_t leaf = root.size() - largest;
        double best = 1e30;
        std::uint64_t error = 0;
        std::uint64_t calls = 0;
        for (int repeat = 0; repeat < 5; ++repeat) {
            contree::caching::Entry record;
            record.error = leaf;
            record.label = 0;
            contree::algorithms::shared::ConTreeStatistics statistics;
            platform::Stopwatch clock;
            const auto tree = contree::algorithms::depth2::ConTreeDepth2::fit(
                root, min_sup, 0, record, std::numeric_limits<std::uint64_t>::max(), statistics);
            best = std::min(best, clock.elapsed_seconds());
            error = record.error;
            calls = statistics.specialized_solver_calls;
            if (tree.empty()) {
                return 1;
            }
        }
        std::printf("%-12s %8llu %4llu %4llu %10llu %8llu %8llu %10.2f\n", data.name.c_str(),
                    static_cast<unsigned long long>(data.n_rows), static_cast<unsigned long long>(data.n_features),
                    static_cast<unsigned long long>(data.n_classes), static_cast<unsigned long long>(leaf),
                    static_cast<unsigned long long>(error), static_cast<unsigned long long>(calls), best * 1e3);
    }
    return read == 0 ? bench::nothing_read() : 0;
}
