// A search that dives as deep as the rows: one feature, labels alternating
// along it, and a max_depth close to the number of rows. Cutting one row
// off at a time (ConTree-LDS's greedy first pass, or split selection
// "first") makes a path as long as the rows, so what each level of the
// recursion keeps shows in the peak memory (measure it from outside, e.g.
// /usr/bin/time -v). Prints the error, the time, the passes and the status.
//
// Usage: bench_deep_dive_bench ROWS MAX_DEPTH contree|lds [mid|first|random]
// [--heuristic] [--max-time S]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contree/algorithms/continuous_tree/con_tree.hpp"
#include "contree/algorithms/contree_lds/contree_lds.hpp"
#include "contree/common/saturating.hpp"
#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/data_view.hpp"
#include "platform/clock.hpp"

namespace {

using contree::algorithms::SplitSelection;
using contree::algorithms::continuous_tree::ConTree;
using contree::algorithms::contree_lds::ConTreeLds;
using contree::algorithms::shared::status_text;
using contree::data::view::DataView;

int usage() {
    std::fprintf(stderr, "usage: bench_deep_dive_bench ROWS MAX_DEPTH contree|lds [mid|first|random] "
                         "[--heuristic] [--max-time S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return usage();
    }
    const std::uint64_t rows = std::strtoull(argv[1], nullptr, 10);
    const std::uint64_t depth = std::strtoull(argv[2], nullptr, 10);
    const std::string search = argv[3];
    SplitSelection selection = SplitSelection::Mid;
    bool heuristic = false;
    double max_time = 600.0;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "first") == 0) {
            selection = SplitSelection::First;
        } else if (std::strcmp(argv[i], "random") == 0) {
            selection = SplitSelection::Random;
        } else if (std::strcmp(argv[i], "mid") == 0) {
            selection = SplitSelection::Mid;
        } else if (std::strcmp(argv[i], "--heuristic") == 0) {
            heuristic = true;
        } else if (std::strcmp(argv[i], "--max-time") == 0 && i + 1 < argc) {
            max_time = std::atof(argv[++i]);
        } else {
            return usage();
        }
    }
    if (search != "contree" && search != "lds") {
        return usage();
    }
    std::vector<double> values(rows);
    std::vector<std::uint64_t> labels(rows);
    for (std::uint64_t r = 0; r < rows; ++r) {
        values[r] = static_cast<double>(r);
        labels[r] = r % 2;
    }
    auto dataset = contree::data::dataset::Dataset::from_rows(values, 1, labels);
    if (!dataset) {
        std::fprintf(stderr, "refused: %s\n", dataset.error().message().c_str());
        return 1;
    }
    const DataView root = DataView::root(*dataset, heuristic);
    platform::Stopwatch clock;
    std::uint64_t error = 0;
    int passes = 1;
    const char* status = "";
    if (search == "contree") {
        ConTree tree =
            ConTree(1, depth, max_time, contree::common::none, selection, 0, heuristic, true).with_random_state(1);
        tree.fit(root);
        error = tree.statistics.error;
        status = status_text(tree.status);
    } else {
        ConTreeLds lds = ConTreeLds(1, depth, contree::common::none, selection, 0, max_time, heuristic, true)
                             .with_random_state(1);
        while (!lds.partial_fit(root)) {
            ++passes;
        }
        error = lds.statistics.error;
        status = status_text(lds.status);
    }
    std::printf("rows %llu depth %llu %s: error %llu, %.3f s, %d passes, %s\n", static_cast<unsigned long long>(rows),
                static_cast<unsigned long long>(depth), search.c_str(), static_cast<unsigned long long>(error),
                clock.elapsed_seconds(), passes, status);
    return 0;
}
