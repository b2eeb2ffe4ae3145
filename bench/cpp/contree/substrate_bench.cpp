// Times the continuous core's substrate on 10^6 rows of 10 features:
// Dataset::from_rows, the root view and one split, with the memory each
// step holds. A split should cost a small multiple of one pass over the
// view's positions, with no allocation per row.
//
// Usage: bench_substrate_bench [rows] [features]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/data_view.hpp"
#include "platform/clock.hpp"

namespace {

// Resident and peak memory of the process, in MiB.
double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void report(const char* step, double seconds) {
    std::printf("%-28s %9.3f s   resident %8.1f MiB   peak %8.1f MiB\n", step, seconds, resident_mib(), peak_mib());
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const std::uint64_t features = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10;
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> values(rows * features);
    for (double& v : values) {
        // About 2^20 distinct values per feature: ties occur, as in real data.
        v = std::round(uniform(random) * 524288.0) / 524288.0;
    }
    std::vector<std::uint64_t> labels(rows);
    for (std::uint64_t r = 0; r < rows; ++r) {
        labels[r] = (values[r * features] + values[r * features + 1] > 0.0) ? 1 : (r % 7 == 0 ? 2 : 0);
    }
    std::printf("%llu rows x %llu features\n", static_cast<unsigned long long>(rows),
                static_cast<unsigned long long>(features));
    report("input arrays", 0.0);

    platform::Stopwatch build;
    auto dataset = contree::data::dataset::Dataset::from_rows(values, features, labels);
    if (!dataset) {
        std::printf("refused: %s\n", dataset.error().message().c_str());
        return 1;
    }
    report("Dataset::from_rows", build.elapsed_seconds());

    for (const bool gini : {false, true}) {
        platform::Stopwatch root_clock;
        const auto root = contree::data::view::DataView::root(*dataset, gini);
        report(gini ? "root view (Gini orders)" : "root view", root_clock.elapsed_seconds());

        // One pass over the positions, the yardstick of a split's cost.
        platform::Stopwatch pass_clock;
        std::uint64_t checksum = 0;
        for (std::uint64_t f = 0; f < features; ++f) {
            for (const std::uint64_t p : root.positions[f]) {
                checksum += dataset->feature_data[f][p].index;
            }
        }
        const double pass = pass_clock.elapsed_seconds();

        // The first split touches fresh memory; later ones reuse freed
        // blocks, as a search's splits do.
        platform::Stopwatch split_clock;
        auto [left, right] = contree::data::view::DataView::split(root, 0, rows / 2);
        const double split = split_clock.elapsed_seconds();
        report(gini ? "split at the median (Gini)" : "split at the median", split);
        double again = 1e30;
        for (int repeat = 0; repeat < 3; ++repeat) {
            platform::Stopwatch clock;
            const auto children = contree::data::view::DataView::split(root, 1, rows / 3);
            again = std::min(again, clock.elapsed_seconds());
        }
        report(gini ? "  later splits (best of 3)" : "  later splits (best of 3)", again);
        std::printf("%-28s %9.3f s   (split / pass = %.1f; rows %llu | %llu; checksum %llu)\n", "one pass over positions",
                    pass, again / pass, static_cast<unsigned long long>(left.size()),
                    static_cast<unsigned long long>(right.size()), static_cast<unsigned long long>(checksum % 1000));
    }
    return 0;
}
