// The grown stack of call_with_stack and call_deeper: a recursion many
// times deeper than its first segment completes on further segments taken
// as it gets there, its exception reaches the caller through every segment,
// and a stop check is still asked on the caller's thread only.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>

#include "platform/deep_call.hpp"
#include "platform/stop.hpp"

namespace {

constexpr std::size_t segment = std::size_t{256} << 10;
constexpr std::size_t room = std::size_t{16} << 10;

struct Dive {
    platform::StopCheck* stop = nullptr;
    std::set<pthread_t> threads;
    std::uint64_t throw_at = 0;  // 0: never
    std::uint64_t polls_at_bottom = 0;

    // Each level keeps 2 KiB of its own on the stack.
    std::uint64_t down(std::uint64_t level, std::uint64_t levels) {
        volatile unsigned char frame[2048];
        frame[0] = static_cast<unsigned char>(level);
        frame[sizeof frame - 1] = static_cast<unsigned char>(level);
        threads.insert(pthread_self());
        if (throw_at != 0 && level == throw_at) {
            throw std::runtime_error("bottom");
        }
        if (level == levels) {
            while (stop != nullptr && !stop->stop_requested()) {
                ++polls_at_bottom;
            }
            return frame[0] == frame[sizeof frame - 1] ? level : 0;
        }
        std::uint64_t below = 0;
        platform::call_deeper(room, segment, [&] { below = down(level + 1, levels); }, stop);
        return below + (frame[0] == static_cast<unsigned char>(level) ? 0 : 1);
    }
};

TEST(DeepCall, RecursionGrowsPastItsFirstSegment) {
    // About 10 MB of frames against segments of 256 KiB.
    constexpr std::uint64_t levels = 5000;
    Dive dive;
    std::uint64_t reached = 0;
    platform::call_with_stack(segment, [&] { reached = dive.down(0, levels); }, dive.stop);
    EXPECT_EQ(reached, levels);
    EXPECT_GT(dive.threads.size(), 20U);
}

TEST(DeepCall, ExceptionReachesTheCallerThroughEverySegment) {
    Dive dive;
    dive.throw_at = 3000;
    EXPECT_THROW(platform::call_with_stack(segment, [&] { (void)dive.down(0, 5000); }, dive.stop),
                 std::runtime_error);
    EXPECT_EQ(dive.stop, nullptr);
}

TEST(DeepCall, OutsideCallWithStackItRunsInPlace) {
    Dive dive;
    EXPECT_EQ(dive.down(0, 20), 20U);
    EXPECT_EQ(dive.threads.size(), 1U);
    EXPECT_EQ(*dive.threads.begin(), pthread_self());
}

// Answers true from its n-th asking on; notes any asking off the thread
// that made it.
class CallerStop final : public platform::StopCheck {
public:
    explicit CallerStop(std::uint64_t from) : from_(from), caller_(pthread_self()) {}
    bool stop_requested() override {
        elsewhere = elsewhere || !pthread_equal(pthread_self(), caller_);
        return ++asked >= from_;
    }
    std::uint64_t asked = 0;
    bool elsewhere = false;

private:
    std::uint64_t from_;
    pthread_t caller_;
};

TEST(DeepCall, StopIsAskedOnTheCallersThreadAndRelayedDown) {
    CallerStop stop(3);
    Dive dive;
    dive.stop = &stop;
    std::uint64_t reached = 0;
    platform::call_with_stack(segment, [&] { reached = dive.down(0, 3000); }, dive.stop);
    EXPECT_EQ(reached, 3000U);
    EXPECT_GE(stop.asked, 3U);
    EXPECT_FALSE(stop.elsewhere);
    EXPECT_EQ(dive.stop, &stop);
}

}  // namespace
