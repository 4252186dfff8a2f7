// The activation's exchanges, without a window: the bytes on the wire whole,
// what the view is shown, and the speed remembered.
#include "protocol/result_codes.h"
#include "session/activation.h"
#include "session_line.h"

namespace {

struct Activation : SessionLine {
    Activation() : SessionLine({"addr=5,baud=9600,name=TOREM5,version=V1.02 demo", "addr=7,baud=19200"}) {}
};

TEST_F(Activation, ReadsTheAddressThenTheFullQueryNameAndVersionOfTheCurrentDevice) {
    RecordingView view;
    EXPECT_TRUE(activate(core, adr_scor, ex, view));
    EXPECT_EQ(wire, joined(joined({request(9600, 5, 3, 0x0800, 1)}, full_query_wire(9600, 5)),
                           {request(9600, 5, 4, 0x0200, 3), request(9600, 5, 4, 0x020A, 5)}));
    EXPECT_EQ(view.shown, (std::vector<std::string>{"switches", "display", "mode", "keys", "settings", "measurement",
                                                    "query ok", "name TOREM5", "version V1.02 demo"}));
    EXPECT_EQ(adr_scor[5], 2);
    // The address read is not shown; each of the other eight is.
    EXPECT_EQ(observer.exchanges, 8);
    EXPECT_TRUE(observer.lines.empty());
}

TEST_F(Activation, ASilentDeviceCostsOneAddressReadAndIsToldToTheViewAlone) {
    core.settings.sysnum = 9;
    RecordingView view;
    EXPECT_FALSE(activate(core, adr_scor, ex, view));
    EXPECT_EQ(wire, (std::vector<std::string>{request(9600, 9, 3, 0x0800, 1)}));
    EXPECT_EQ(view.shown, (std::vector<std::string>{"silent"}));
    EXPECT_EQ(adr_scor[9], 0);
    EXPECT_EQ(observer.exchanges, 0);
    EXPECT_TRUE(observer.lines.empty());
}

// The PC side's one speed decides both the port and the speed remembered:
// after the user (or a search) chose 19200 for device 7, it is asked there.
TEST_F(Activation, TalksAtThePcSidesSpeedAndRemembersThatSpeedForTheAddress) {
    core.settings.sysnum = 7;
    core.settings.baud = 19200;
    RecordingView view;
    EXPECT_TRUE(activate(core, adr_scor, ex, view));
    ASSERT_FALSE(wire.empty());
    for (const std::string& request : wire) EXPECT_EQ(request.substr(0, 6), "19200:") << request;
    EXPECT_EQ(adr_scor[7], 3);
    EXPECT_EQ(core.settings.scor(), 3);
}

// A device whose replies fail their check: each failure is one information
// line with its packet dump, and the query goes on to the next group.
TEST(ActivationOnABadLine, EachFailedGroupIsOneInformationLineAndTheQueryGoesOn) {
    struct Line : SessionLine {
        Line() : SessionLine({"addr=5,baud=9600,only=1"}) {}
        void TestBody() override {}
    } t;
    RecordingView view;
    EXPECT_TRUE(activate(t.core, t.adr_scor, t.ex, view));
    EXPECT_EQ(t.wire.size(), 9u);
    EXPECT_EQ(view.shown, (std::vector<std::string>{"query failed", "name ?", "version ?"}));
    ASSERT_EQ(t.observer.lines.size(), 8u);
    for (const std::string& line : t.observer.lines) EXPECT_EQ(line, " не дождались ответа");
}

}  // namespace
