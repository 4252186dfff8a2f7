/*
 * Tests the search for a device: one probe of an address, a probe at a given or the current speed,
 * and a scan over the speeds. Replies are queued on the fake port before the call and used up in
 * order, one per request, so their number has to match the requests the search makes. Time runs on
 * the fake clock, which makes the cost of silence exact.
 */
#include <gtest/gtest.h>

#include "fakes/core_fixture.h"
#include "fakes/row_name.h"
#include "protocol/probe.h"
#include "protocol/result_codes.h"

struct Probe : CoreFixture {
    // Answers a read of one register: two data bytes, with value in the low one.
    std::vector<uint8_t> address_reply(uint8_t value = 5) { return with_crc({ls.sysnum, 3, 2, 0, value}); }
    // 0x83 is function 3 with the top bit set, which marks a Modbus exception.
    std::vector<uint8_t> exception(uint8_t code) { return with_crc({ls.sysnum, 0x83, code}); }
};

TEST_F(Probe, SilentAddress) {
    open_at_speed_code(2);
    port.silent();
    EXPECT_EQ(probe_address(master, 5), rc::aborted);
    port.silent();
    EXPECT_EQ(probe_at_speed(master, 5, 9600, "COM1"), probe::failed);
    port.silent();
    EXPECT_EQ(probe_current_speed(master, 5), 0);
    // One silent reply for each of the six speeds. Afterwards the line is still at the last speed
    // tried, 115200, while the chosen speed in ls is 9600 as before.
    for (int i = 0; i < 6; ++i) port.silent();
    EXPECT_EQ(scan_speeds(master, 5), 0);
    EXPECT_EQ(port.line.baud, 115200u);
    EXPECT_EQ(ls.RTTM, 2);  // the time-outs of the last speed tried
    EXPECT_EQ(ls.baud, 9600u);
    EXPECT_EQ(ls.scor(), 2);
}

// 4 + 5 ms of pauses and four time-outs of 18 ms make 81 ms.
TEST_F(Probe, SilentProbeCostsPausesAndFourReadTimeouts) {
    open_at_speed_code(2);
    port.silent();
    const double start = fp.clock.now_ms();
    probe_address(master, 5);
    EXPECT_DOUBLE_EQ(fp.clock.now_ms() - start, 4 + 5 + 4 * 18);
}

struct OutcomeCase {
    const char* what;
    std::vector<int> first_second;  // reply kinds: 0 valid, -1 silent, n>0 exception n
    uint8_t outcome;
    uint8_t current_speed;
};

class ProbeAtSpeed : public Probe, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(ProbeAtSpeed, OutcomeFollowsTheReplies) {
    const OutcomeCase& c = GetParam();
    // Both passes queue the same replies: the first probes at 19200, the second at the current
    // speed, where success returns 2, the code of 9600.
    for (int pass = 0; pass < 2; ++pass) {
        // Kind 0 is taken by the valid reply, so exception code 0 is written as 256, which the
        // cast to uint8_t turns into 0.
        for (int kind : c.first_second) {
            if (kind == 0) port.reply(address_reply());
            else if (kind < 0) port.silent();
            else port.reply(exception(static_cast<uint8_t>(kind)));
        }
        if (pass == 0) {
            EXPECT_EQ(probe_at_speed(master, 5, 19200, "COM1"), c.outcome) << c.what;
            EXPECT_EQ(port.line.baud, 19200u);
            EXPECT_EQ(ls.tout_before, 2);  // pauses of 19200 bit/s
        } else {
            EXPECT_EQ(probe_current_speed(master, 5), c.current_speed) << c.what;
        }
        // Drops replies the probe did not ask for, so that they cannot answer the next pass.
        port.replies.clear();
    }
}

// Only exception 10 leads to a second try: success then gives 2 instead of 1, failure gives 3.
// Other failures of the first reply give 4.
INSTANTIATE_TEST_SUITE_P(Rows, ProbeAtSpeed,
                         ::testing::Values(OutcomeCase{"valid", {0}, 1, 2},
                                           OutcomeCase{"exception 10 then valid", {10, 0}, 2, 2},
                                           OutcomeCase{"exception 10 twice", {10, 10}, 3, 0},
                                           OutcomeCase{"exception 10 then silence", {10, -1}, 3, 0},
                                           OutcomeCase{"exception 2", {2}, 4, 0},
                                           OutcomeCase{"exception 0 is no answer", {256}, 4, 0}),
                         [](const auto& row) { return row_name(row.param.what); });

TEST_F(Probe, PortThatCannotOpenGivesOutcome5) {
    port.open_errors["/fake/com1"] = ENOENT;
    EXPECT_EQ(probe_at_speed(master, 5, 9600, "COM1"), probe::port_failed);
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(fp.messages.shown, (std::vector<std::string>{kMsgInitFailed}));
}

// A baud of 0 means that no speed is chosen; it is caught before the port is opened.
TEST_F(Probe, NoSpeedChosenShowsOneMessageAndTouchesNoPort) {
    ls.baud = 0;
    EXPECT_EQ(probe_current_speed(master, 5), 0);
    EXPECT_EQ(fp.messages.shown, (std::vector<std::string>{kMsgChooseSpeed}));
    EXPECT_TRUE(port.opened.empty());
}

// The result is the speed's code, counted from 1 for 4800, so 19200 gives 3.
TEST_F(Probe, ScanStopsAtTheFirstSpeedThatAnswers) {
    port.silent();
    port.silent();
    port.reply(address_reply());
    EXPECT_EQ(scan_speeds(master, 5), 3);
    EXPECT_EQ(port.written.size(), 3u);  // 4800, 9600, 19200; nothing faster
    EXPECT_EQ(port.line.baud, 19200u);
}

// The number the device reports in its address register is its own; the
// PC side's address stays what the user chose.
TEST_F(Probe, ValidReplyWithAnotherNumberIsTheDevicesOwn) {
    port.silent();
    port.reply(address_reply(7));
    EXPECT_EQ(scan_speeds(master, 5), 2);
    EXPECT_EQ(dev.reported_sysnum, 7);
    EXPECT_EQ(ls.sysnum, 5);
}

// An exception with code 0 does not end the scan as a valid reply would.
TEST_F(Probe, ExceptionZeroAtTheSecondSpeedIsNotFound) {
    port.silent();
    port.reply(exception(0));
    EXPECT_EQ(scan_speeds(master, 5), 0);
    EXPECT_EQ(port.written.size(), 6u);  // every speed tried
}
