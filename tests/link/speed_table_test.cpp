/*
 * Checks what a speed code does to the waits, and how a baud rate becomes a code. For each case,
 * set_speed must put the time-outs and pauses into the link settings and pass the same time-outs
 * to the fake port, without showing a message. A code with no row gets the waits of code 1.
 */
#include <gtest/gtest.h>

#include "fakes/core_fixture.h"
#include "link/speed_table.h"

struct SpeedRowCase {
    unsigned code;
    uint16_t RIT, RTTM, RTTC, tout_before, tout_after;
};

class SetSpeed : public CoreFixture, public ::testing::WithParamInterface<SpeedRowCase> {};

TEST_P(SetSpeed, TimeoutsAndPausesFollowTheSpeedTable) {
    const SpeedRowCase c = GetParam();
    link.set_speed(c.code);
    EXPECT_EQ(ls.RIT, c.RIT);
    EXPECT_EQ(ls.RTTM, c.RTTM);
    EXPECT_EQ(ls.RTTC, c.RTTC);
    EXPECT_EQ(ls.WTTM, 0);
    EXPECT_EQ(ls.WTTC, 0);
    EXPECT_EQ(ls.tout_before, c.tout_before);
    EXPECT_EQ(ls.tout_after, c.tout_after);
    // The port got the same time-outs.
    EXPECT_EQ(port.timeouts.read_interval, c.RIT);
    EXPECT_EQ(port.timeouts.read_total_multiplier, c.RTTM);
    EXPECT_EQ(port.timeouts.read_total_constant, c.RTTC);
    EXPECT_TRUE(fp.messages.shown.empty());
}

// In the row for code 2 the read total is 10 ms a byte plus 8, so 88 ms for 8 bytes; the interval
// is 2 ms, and the pauses are 4 and 5.
INSTANTIATE_TEST_SUITE_P(Codes, SetSpeed,
                         ::testing::Values(SpeedRowCase{1, 4, 20, 16, 8, 10}, SpeedRowCase{2, 2, 10, 8, 4, 5},
                                           SpeedRowCase{3, 2, 6, 4, 2, 3}, SpeedRowCase{4, 1, 4, 2, 1, 2},
                                           SpeedRowCase{5, 1, 2, 2, 1, 1}, SpeedRowCase{6, 1, 2, 2, 1, 1},
                                           // no row of its own: the slowest speed's waits
                                           SpeedRowCase{0, 4, 20, 16, 8, 10}, SpeedRowCase{9, 4, 20, 16, 8, 10}),
                         [](const auto& row) { return "code" + std::to_string(row.param.code); });

TEST(SpeedToCode, KnownSpeedsAndOthers) {
    // Speeds outside the table, 14400 among them, give 0, which set_speed then treats like code 1.
    const std::pair<uint32_t, uint8_t> rows[] = {{4800, 1},  {9600, 2},   {19200, 3}, {38400, 4}, {57600, 5},
                                                 {115200, 6}, {14400, 0}, {0, 0},     {1200, 0}};
    for (auto [baud, code] : rows) EXPECT_EQ(speed_to_code(baud), code) << baud;
}
