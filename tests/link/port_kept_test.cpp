// A set-up that asks for what the port already has keeps it open: no close,
// no open, no line written again; the time-outs are applied all the same.
// Anything else (another line, another device, a failure since) opens the
// port afresh.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "fakes/core_fixture.h"

namespace {

// A port whose adapter can be pulled out: it stays "open" and asking it for
// its line fails, until it is opened again (on the adapter plugged back in).
class PullablePort : public FakePort {
public:
    using FakePort::FakePort;
    bool pulled = false;
    int open(const std::string& path) override {
        pulled = false;
        return FakePort::open(path);
    }
    int get_line(LineSettings& l) override { return pulled ? EIO : FakePort::get_line(l); }
};

struct PortKept : ::testing::Test {
    FakePlatform fp;
    PullablePort port{fp.clock};
    Core core{port, PortPaths{"/fake/com1", "/fake/com2"}, fp.platform()};
    TLinkSettings& ls = core.settings;
    SerialLink& link = core.link;

    int set_up(const std::string& name, uint32_t baud, uint8_t parity = 0, uint8_t stopbit = 1,
               uint8_t bytesize = 8) {
        return link.init_com_port_new(name, baud, parity, stopbit, bytesize);
    }
};

struct Case {
    const char* what;
    std::function<void(PortKept&)> meanwhile;
    std::function<int(PortKept&)> set_up;
    bool reopens;
};

const Case kCases[] = {
    {"the same line again", [](PortKept&) {}, [](PortKept& t) { return t.set_up("COM1", 9600); }, false},
    {"other time-outs only", [](PortKept&) {},
     [](PortKept& t) {
         t.link.set_speed(6);  // 115200's time-outs at the PC side's 9600
         return t.link.last_init_result();
     },
     false},
    {"stop bits left as they are", [](PortKept&) {}, [](PortKept& t) { return t.set_up("COM1", 9600, 0, 3); }, false},
    {"another speed", [](PortKept&) {}, [](PortKept& t) { return t.set_up("COM1", 19200); }, true},
    {"another parity", [](PortKept&) {}, [](PortKept& t) { return t.set_up("COM1", 9600, 1); }, true},
    {"two stop bits", [](PortKept&) {}, [](PortKept& t) { return t.set_up("COM1", 9600, 0, 2); }, true},
    {"seven data bits", [](PortKept&) {}, [](PortKept& t) { return t.set_up("COM1", 9600, 0, 1, 7); }, true},
    {"the other port", [](PortKept&) {}, [](PortKept& t) { return t.set_up("COM2", 9600); }, true},
    {"COM1 named another device", [](PortKept& t) { t.link.set_paths(PortPaths{"/fake/usb1", "/fake/com2"}); },
     [](PortKept& t) { return t.set_up("COM1", 9600); }, true},
    {"the port closed meanwhile", [](PortKept& t) { t.port.close(); },
     [](PortKept& t) { return t.set_up("COM1", 9600); }, true},
    {"the adapter pulled out", [](PortKept& t) { t.port.pulled = true; },
     [](PortKept& t) { return t.set_up("COM1", 9600); }, true},
    {"a reception failed meanwhile",
     [](PortKept& t) {
         t.port.hangs_up = true;  // the read after the request fails
         t.core.master.read_address(5);
         t.port.hangs_up = false;
     },
     [](PortKept& t) { return t.set_up("COM1", 9600); }, true},
};

TEST_F(PortKept, OnlyASetUpAskingForWhatTheHealthyPortHasKeepsIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        port.close();
        port.opened.clear();
        port.hangs_up = false;
        link.set_paths(PortPaths{"/fake/com1", "/fake/com2"});
        link.set_speed(2);
        ASSERT_EQ(port.opened.size(), 1u);
        c.meanwhile(*this);
        EXPECT_EQ(c.set_up(*this), 0);
        EXPECT_TRUE(port.is_open());
        EXPECT_EQ(port.opened.size(), c.reopens ? 2u : 1u);
        // The time-outs asked for are the port's either way (115200's differ
        // from 9600's in each of these).
        EXPECT_EQ(port.timeouts.read_interval, ls.RIT);
        EXPECT_EQ(port.timeouts.read_total_multiplier, ls.RTTM);
        EXPECT_EQ(port.timeouts.read_total_constant, ls.RTTC);
    }
}

// A failed set-up is never taken for a port to keep: the next one opens it.
TEST_F(PortKept, ASetUpAfterAFailedOneOpensThePortAgain) {
    port.open_errors["/fake/com1"] = EBUSY;
    EXPECT_NE(set_up("COM1", 9600), 0);
    port.open_errors.clear();
    EXPECT_EQ(set_up("COM1", 9600), 0);
    EXPECT_EQ(set_up("COM1", 9600), 0);
    EXPECT_EQ(port.opened.size(), 2u);
    EXPECT_TRUE(port.is_open());
    // A rejected name still says so and leaves the port closed.
    EXPECT_NE(set_up("com1", 9600), 0);
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(fp.messages.shown, (std::vector<std::string>{kMsgBadPortName}));
    EXPECT_EQ(set_up("COM1", 9600), 0);
    EXPECT_EQ(port.opened.size(), 3u);
}

}  // namespace
