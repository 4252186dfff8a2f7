// Replies that come late at 115200 bit/s, from torem-sim's device model on the
// fake port: the address byte arrives on a later single-byte read of the first
// attempt, or only in the second attempt, and the exchange still succeeds. On
// virtual time the lateness is exact, whatever the machine's load; on a pty
// the boundary between the attempts moved with the scheduler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/emulated_line.h"
#include "fakes/fake_platform.h"
#include "protocol/core.h"
#include "protocol/result_codes.h"

namespace {

struct LateRow {
    const char* turnaround_ms;
    uint8_t link_status;  // 0: found in the first attempt, 1: in the second
};

class LateReply : public ::testing::TestWithParam<LateRow> {};

TEST_P(LateReply, TheAddressReadStillSucceeds) {
    FakePlatform fp;
    EmulatedLine line(fp.clock, {"addr=5,baud=115200"}, {"--turnaround", GetParam().turnaround_ms});
    Core core{line.port(), PortPaths{"/fake/com1", "/fake/com2"}, fp.platform()};
    core.settings.baud = 115200;
    core.settings.baud = speed_array[6];
    core.link.set_speed(6);
    EXPECT_EQ(core.master.read_address(core.master.settings().sysnum), rc::ok);
    EXPECT_EQ(core.link.link_status(), GetParam().link_status);
    EXPECT_EQ(core.settings.sysnum, 5);
    EXPECT_EQ(line.heard().size(), 1u) << "one request, no retry";
}

INSTANTIATE_TEST_SUITE_P(Rows, LateReply, ::testing::Values(LateRow{"11", 0}, LateRow{"15", 1}),
                         [](const auto& row) { return std::string("turnaround_") + row.param.turnaround_ms + "ms"; });

}  // namespace
