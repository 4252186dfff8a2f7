// The core on a line behind the real ser2net, against torem-sim: what goes
// out on the device's wire, the line settings sent across, and a gateway
// that is far away, refuses, dies or comes back.
#include <gtest/gtest.h>

#include <chrono>

#include "core_on_line.h"
#include "latency_proxy.h"
#include "link/port_for_name.h"
#include "protocol/probe.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "ser2net_process.h"
#include "sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Via { rfc2217, raw };

// The emulator and the gateway in front of it come up before the core.
struct GatewayLine {
    SimProcess sim;
    Ser2netProcess gateway;
    GatewayLine(const std::string& device, const std::string& raw_line)
        : sim({"--device", device}), gateway(sim.link_path(), raw_line) {}
};

// The core as the tool wires it, with "COM1" naming a URL.
struct CoreOnUrl {
    RealPlatform rp;
    PortForName port;
    TLinkSettings ls;
    TExchange ex;
    TDeviceState dev;
    SerialLink link;
    ModbusMaster master{link, ex, dev};
    std::vector<std::string> notices;

    explicit CoreOnUrl(const std::string& url) : link{ls, ex, port, PortPaths{url, "/nonexistent/com2"}, rp.platform()} {
        port.set_notice_sink([this](const std::string& text) { notices.push_back(text); });
    }
    const std::vector<std::string>& messages() const { return rp.messages.shown; }
    std::vector<uint8_t> received() const { return {ex.rx.begin() + 1, ex.rx.begin() + 1 + ex.rx_count}; }
};

struct CoreOverGateway : GatewayLine, CoreOnUrl {
    CoreOverGateway(const std::string& device, Via via, const std::string& raw_line = "9600n81")
        : GatewayLine(device, raw_line),
          CoreOnUrl(via == Via::rfc2217 ? gateway.rfc2217_url() : gateway.raw_url()) {}
};

// The frames the emulator logged, in order, without their times.
std::vector<std::string> frames_of(const SimProcess& sim) {
    std::vector<std::string> frames;
    for (const std::string& line : sim.log_lines()) {
        for (const char* mark : {" in  ", " out "}) {
            const size_t at = line.find(mark);
            if (at != std::string::npos) frames.push_back(line.substr(at + 1));
        }
    }
    return frames;
}

// The start of a session with the device: its address, settings, readings
// and one write.
void first_contact(ModbusMaster& master, SerialLink& link, TLinkSettings& ls) {
    link.set_speed(ls.scor);
    EXPECT_EQ(link.last_init_result(), 0);
    EXPECT_EQ(master.read_address(), 0);
    EXPECT_EQ(master.read_setting_block(), 0);
    EXPECT_EQ(master.read_measurement_block(), 0);
    master.write_register(reg::light, 2);
    EXPECT_EQ(master.check_answer_write(reg::light, 1), 0);
}

std::string via_name(const ::testing::TestParamInfo<Via>& info) {
    return info.param == Via::rfc2217 ? "rfc2217" : "socket";
}

class GatewayVia : public ::testing::TestWithParam<Via> {};

}  // namespace

TEST_P(GatewayVia, FirstContactPutsTheSameFramesOnTheWireAsThePty) {
    std::vector<std::string> over_pty;
    {
        SimProcess sim({"--device", "addr=5"});
        CoreOnLine core(sim.link_path());
        first_contact(core.master, core.link, core.ls);
        ASSERT_TRUE(sim.wait_for_log("out 05 10 0A 03 00 01"));
        over_pty = frames_of(sim);
    }
    CoreOverGateway t("addr=5", GetParam());
    first_contact(t.master, t.link, t.ls);
    ASSERT_TRUE(t.sim.wait_for_log("out 05 10 0A 03 00 01"));
    EXPECT_EQ(frames_of(t.sim), over_pty);
    EXPECT_EQ(t.dev.kol_step, 10);
    EXPECT_TRUE(t.messages().empty());
}

// 0xFF is the Telnet escape: it must be doubled going out and undoubled
// coming back, and never touched on a raw port.
TEST_P(GatewayVia, BytesFfCrossBothWaysIntact) {
    CoreOverGateway t("addr=5", GetParam());
    t.link.set_speed(2);
    t.master.write_register(reg::light, 0xFFFF);
    EXPECT_EQ(t.master.check_answer_write(reg::light, 1), 0);
    ASSERT_TRUE(t.sim.wait_for_log("in  05 10 0A 03 00 01 02 FF FF"));
    t.master.read_registers(fn::read_holding, reg::light, 1);
    EXPECT_EQ(t.master.check_answer_holding(reg::light, 1), 0);
    ASSERT_EQ(t.ex.rx_count, 7);
    EXPECT_EQ(t.received(), (std::vector<uint8_t>{0x05, 0x03, 0x02, 0xFF, 0xFF, t.ex.rx[6], t.ex.rx[7]}));
    EXPECT_TRUE(t.sim.wait_for_log("out 05 03 02 FF FF"));
}

INSTANTIATE_TEST_SUITE_P(Ports, GatewayVia, ::testing::Values(Via::rfc2217, Via::raw), via_name);
