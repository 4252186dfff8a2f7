// One polling tick without a window: what goes on the wire for each outcome.
#include "session/activation.h"
#include "session/polling_tick.h"
#include "session_line.h"

namespace {

struct PollingTick : SessionLine {
    PollingTick() : SessionLine({"addr=5,baud=9600"}) { set_up_port(core); }
};

// Device 5 is on the line and would answer, so the empty wire shows that the zero entry in
// adr_scor alone stops the tick.
TEST_F(PollingTick, AnAddressWithoutASpeedSendsNothing) {
    RecordingView view;
    EXPECT_EQ(polling_tick(ex, adr_scor, 5, view), TickOutcome::speed_unknown);
    EXPECT_TRUE(wire.empty());
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(PollingTick, ASilentDeviceCostsOneAddressRead) {
    // Code 2 is 9600. Without an entry the tick would end as speed_unknown and never reach the
    // silent address.
    adr_scor[9] = 2;
    RecordingView view;
    EXPECT_EQ(polling_tick(ex, adr_scor, 9, view), TickOutcome::silent);
    EXPECT_EQ(wire, (std::vector<std::string>{request(9600, 9, 3, 0x0800, 1)}));
    EXPECT_EQ(view.shown, (std::vector<std::string>{"silent"}));
}

TEST_F(PollingTick, AnAnsweringDeviceGetsTheAddressReadAndTheFullQuery) {
    adr_scor[5] = 2;
    RecordingView view;
    EXPECT_EQ(polling_tick(ex, adr_scor, 5, view), TickOutcome::read);
    // Seven requests in order: the address read has to succeed before the six of the full query
    // follow.
    EXPECT_EQ(wire, joined({request(9600, 5, 3, 0x0800, 1)}, full_query_wire(9600, 5)));
    EXPECT_EQ(view.shown.back(), "query ok");
}

}  // namespace
