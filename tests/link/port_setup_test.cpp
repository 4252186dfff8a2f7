/*
 * Checks how the link turns a port name and line settings into an open, configured port. The
 * fixture's fake port records the paths opened, the line settings and the time-outs, and the fake
 * platform records the messages shown. Some tests call init_com_port_new directly, others go
 * through set_speed, which also sets the pauses and shows the messages.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "fakes/core_fixture.h"

using PortSetup = CoreFixture;

TEST_F(PortSetup, OpensTheMappedDeviceWithTheLineSettings) {
    ls.parity = 2;
    ls.stopbit = 2;
    EXPECT_EQ(link.init_com_port_new("COM2", 19200, ls.parity, ls.stopbit, 8), 0);
    ASSERT_EQ(port.opened.size(), 1u);
    EXPECT_EQ(port.opened[0], "/fake/com2");
    EXPECT_EQ(port.line.baud, 19200u);
    EXPECT_EQ(port.line.parity, 2);
    EXPECT_EQ(port.line.stopbits, 2);
    EXPECT_EQ(port.line.bytesize, 8);
    EXPECT_TRUE(fp.messages.shown.empty());
}

TEST_F(PortSetup, NameIsCaseSensitiveAndRejectedNameLeavesPortClosed) {
    ls.Com_port = "com1";
    link.set_speed(2);
    EXPECT_FALSE(port.is_open());
    EXPECT_TRUE(port.opened.empty());
    EXPECT_EQ(link.last_init_result(), EBADF);
    EXPECT_EQ(fp.messages.shown, (std::vector<std::string>{kMsgBadPortName, kMsgInitFailed}));
    // The pauses are set all the same.
    EXPECT_EQ(ls.tout_before, 4);
    EXPECT_EQ(ls.tout_after, 5);
}

TEST_F(PortSetup, FailedOpenGivesBadHandleErrorAndDoesNotCarryOver) {
    port.open_errors["/fake/com2"] = ENOENT;
    // The steps after a failed open run on a closed port; their error replaces the open's.
    EXPECT_EQ(link.init_com_port_new("COM2", 9600, 0, 1, 8), EBADF);
    EXPECT_FALSE(port.is_open());
    EXPECT_TRUE(fp.messages.shown.empty());
    EXPECT_EQ(link.init_com_port_new("COM1", 9600, 0, 1, 8), 0);
    EXPECT_TRUE(port.is_open());
}

TEST_F(PortSetup, StopBitsOutsideOneAndTwoKeepWhatThePortHad) {
    // Preset to 2 so that a fallback to one stop bit, or the 3 itself, would show.
    port.line.stopbits = 2;
    EXPECT_EQ(link.init_com_port_new("COM1", 9600, 0, 3, 8), 0);
    EXPECT_EQ(port.line.stopbits, 2);
}

TEST_F(PortSetup, SetSpeedKeepsBaudAndSpeedCode) {
    // speed_to_code gives 6 for 115200, yet here code 6 changes only the waits: the baud stays
    // 9600 and scor() stays 2.
    link.set_speed(6);
    EXPECT_EQ(ls.baud, 9600u);
    EXPECT_EQ(ls.scor(), 2);
    EXPECT_EQ(port.line.baud, 9600u);
    EXPECT_EQ(port.timeouts.read_total_multiplier, 2u);
}
