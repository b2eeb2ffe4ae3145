// The large-array allocator across its switch from plain to huge-page
// blocks: growth keeps the contents, and large blocks are page-aligned.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/large_array_allocator.hpp"

namespace {

TEST(LargeArrayAllocator, GrowthAcrossTheThresholdKeepsContents) {
    std::vector<std::uint64_t, platform::LargeArrayAllocator<std::uint64_t>> values;
    for (std::uint64_t i = 0; i < (std::uint64_t{3} << 20); ++i) {  // 24 MiB at the end
        values.push_back(i * 7);
    }
    for (std::uint64_t i = 0; i < values.size(); i += 4099) {
        ASSERT_EQ(values[i], i * 7);
    }
#if defined(__linux__)
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (std::uintptr_t{2} << 20), 0U);
#endif
    values.clear();
    values.shrink_to_fit();
    values.assign(3, 1);  // back to a small block
    EXPECT_EQ(values[2], 1U);
}

}  // namespace
