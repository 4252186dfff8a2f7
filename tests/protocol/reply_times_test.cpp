// The reply-time ring: figures by nearest rank over the last replies kept.
#include "protocol/reply_times.h"

#include <gtest/gtest.h>

namespace {

// want lists count, minimum, median, 95th percentile and maximum, in that order.
struct FiguresCase {
    std::vector<int64_t> added;
    ReplyTimeFigures want;
};

TEST(ReplyTimes, FiguresByNearestRank) {
    std::vector<int64_t> twenty;
    // Added from largest to smallest, so the figures come out right only if they go by value and
    // not by arrival.
    for (int64_t v = 20; v >= 1; --v) twenty.push_back(v * 100);
    // The rank is the share of the count, rounded up. Of four values the median is the 2nd and the
    // 95% figure the 4th (3.8 rounded up); of twenty they are the 10th and the 19th.
    const FiguresCase cases[] = {
        {{}, {0, 0, 0, 0, 0}},
        {{700}, {1, 700, 700, 700, 700}},
        {{400, 100, 300, 200}, {4, 100, 200, 400, 400}},
        {{5, 1, 3}, {3, 1, 3, 5, 5}},
        {twenty, {20, 100, 1000, 1900, 2000}},
        {{-5, 10}, {2, 0, 0, 10, 10}},  // a clock that went back reads as 0
    };
    for (const FiguresCase& c : cases) {
        ReplyTimes times;
        for (int64_t v : c.added) times.add(v);
        const ReplyTimeFigures f = times.figures();
        SCOPED_TRACE(::testing::PrintToString(c.added));
        EXPECT_EQ(f.count, c.want.count);
        EXPECT_EQ(f.min_us, c.want.min_us);
        EXPECT_EQ(f.median_us, c.want.median_us);
        EXPECT_EQ(f.p95_us, c.want.p95_us);
        EXPECT_EQ(f.max_us, c.want.max_us);
    }
}

TEST(ReplyTimes, OnlyTheLastThousandCount) {
    ReplyTimes times;
    // The first 500 values are far larger than the rest, so one left in the ring would show up as
    // the maximum.
    for (int64_t v = 0; v < 1500; ++v) times.add(v < 500 ? 1'000'000 : v);
    const ReplyTimeFigures f = times.figures();
    EXPECT_EQ(f.count, ReplyTimes::kCapacity);
    EXPECT_EQ(f.min_us, 500);
    EXPECT_EQ(f.max_us, 1499);
    EXPECT_EQ(f.median_us, 999);   // the 500th of 500..1499
    EXPECT_EQ(f.p95_us, 1449);     // the 950th
}

TEST(ReplyTimes, HistogramBinsUpToTheUpperBoundAndTheRestInTheLast) {
    ReplyTimes times;
    for (int64_t v : {0, 9, 10, 25, 39, 40, 1000}) times.add(v);
    std::array<size_t, 4> bins{};
    // Four bins up to 40 are 10 wide: 0 and 9 fall in the first, 10 in the second, 25 in the
    // third, and 39, 40 and 1000 in the last.
    times.histogram(40, bins);
    EXPECT_EQ(bins, (std::array<size_t, 4>{2, 1, 1, 3}));
}

}  // namespace
