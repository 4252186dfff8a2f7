// The core on a line behind the real ser2net, against torem-sim: what goes
// out on the device's wire, the line settings sent across, and a gateway
// that is far away, refuses, dies or comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core_on_line.h"
#include "core_on_url.h"
#include "latency_proxy.h"
#include "link/port_for_name.h"
#include "link/speed_table.h"
#include "protocol/probe.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "ser2net_process.h"
#include "session/device_exchange.h"
#include "session/device_view.h"
#include "session/overview_round.h"
#include "session/polling_tick.h"
#include "session/session_observer.h"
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
    link.set_speed(ls.scor());
    EXPECT_EQ(link.last_init_result(), 0);
    EXPECT_EQ(master.read_address(master.settings().sysnum), rc::ok);
    EXPECT_EQ(master.read_setting_block(master.settings().sysnum), rc::ok);
    EXPECT_EQ(master.read_measurement_block(master.settings().sysnum), rc::ok);
    master.write_register(master.settings().sysnum, reg::light, 2);
    EXPECT_EQ(master.check_answer_write(reg::light, 1), rc::ok);
}

std::string via_name(const ::testing::TestParamInfo<Via>& info) {
    return info.param == Via::rfc2217 ? "rfc2217" : "socket";
}

class GatewayVia : public ::testing::TestWithParam<Via> {};

}  // namespace

TEST_P(GatewayVia, FirstContactPutsTheSameFramesOnTheWireAsThePty) {
    std::vector<std::string> over_pty;
    {
        SCOPED_TRACE("over the pty");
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
    t.master.write_register(t.master.settings().sysnum, reg::light, 0xFFFF);
    const uint8_t written = t.master.check_answer_write(reg::light, 1);
    EXPECT_EQ(written, rc::ok) << packet_dump(written, t.ex) << t.sim.log_text();
    ASSERT_TRUE(t.sim.wait_for_log("in  05 10 0A 03 00 01 02 FF FF"));
    t.master.read_registers(t.master.settings().sysnum, fn::read_holding, reg::light, 1);
    EXPECT_EQ(t.master.check_answer_holding(reg::light, 1), rc::ok);
    ASSERT_EQ(t.ex.rx_count, 7);
    EXPECT_EQ(t.received(), (std::vector<uint8_t>{0x05, 0x03, 0x02, 0xFF, 0xFF, t.ex.rx[6], t.ex.rx[7]}));
    EXPECT_TRUE(t.sim.wait_for_log("out 05 03 02 FF FF"));
}

INSTANTIATE_TEST_SUITE_P(Ports, GatewayVia, ::testing::Values(Via::rfc2217, Via::raw), via_name);

TEST(GatewayRfc2217, SpeedScanFindsTheDeviceThatAnswersOnlyAt19200) {
    CoreOverGateway t("addr=5,baud=19200", Via::rfc2217);
    EXPECT_EQ(scan_speeds(t.master, 5), 3);
    // One probe at each of 4800 and 9600, unheard; the one at 19200 answered.
    const auto log = t.sim.log_lines();
    const auto requests = std::count_if(log.begin(), log.end(), [](const std::string& l) {
        return l.find(" in  05 03 08 00 00 01 87 EE") != std::string::npos;
    });
    EXPECT_EQ(requests, 3);
    ASSERT_NE(t.port.network(), nullptr);
    EXPECT_TRUE(t.port.network()->line_known());
    EXPECT_EQ(t.port.network()->line_sent().baud, 19200u);
}

// A raw gateway keeps its own settings: the set-up says so, once, and the
// exchange works at whatever speed the gateway holds.
TEST(GatewaySocket, SetUpSaysTheGatewayFixesTheLine) {
    CoreOverGateway t("addr=5,baud=19200", Via::raw, "19200n81");
    t.link.set_speed(2);
    EXPECT_EQ(t.link.last_init_result(), 0);
    EXPECT_EQ(t.notices, (std::vector<std::string>{"шлюз " + t.gateway.raw_url().substr(9) +
                                                    ": параметры линии заданы шлюзом"}));
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok);
}

// 20 ms each way in front of the gateway: the reply comes 40 ms later than on
// a wire, at the slowest and at the fastest speed (whose wire time-outs are
// a few milliseconds). The device is read, and a silent address still takes
// at least its own time-outs.
struct FarCase {
    Via via;
    uint32_t baud;
};

class FarGateway : public ::testing::TestWithParam<FarCase> {};

TEST_P(FarGateway, DeviceIsReadAndSilenceIsWaitedOut) {
    const FarCase c = GetParam();
    const std::string speed = std::to_string(c.baud);
    GatewayLine line("addr=5,baud=" + speed, speed + "n81");
    LatencyProxy proxy(c.via == Via::rfc2217 ? line.gateway.rfc2217_port() : line.gateway.raw_port(),
                       std::chrono::milliseconds(20));
    CoreOnUrl t(std::string(c.via == Via::rfc2217 ? "rfc2217" : "socket") + "://127.0.0.1:" +
                std::to_string(proxy.port()));
    t.ls.baud = c.baud;
    t.link.set_speed(t.ls.scor());
    ASSERT_EQ(t.link.last_init_result(), 0);
    // The proxy completes the TCP handshake itself, so the connect saw no
    // delay, and a raw gateway answers nothing else before the device: the
    // first exchange must still wait for the far path.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok);
        EXPECT_EQ(t.master.read_measurement_block(t.master.settings().sysnum), rc::ok);
    }
    EXPECT_GE(t.port.network()->round_trip().network_ms(), 15.0);

    t.ls.sysnum = 9;  // nobody there
    t.master.build_read_request(t.master.settings().sysnum, fn::read_holding, reg::address, 1);
    t.link.send_packet(t.ex.tx, t.ex.tx_len);
    const auto start = Clock::now();
    t.link.receive_packet(t.ex.rx, t.ex.rx_count, 7);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const SpeedRow& row = speed_row(t.ls.scor());
    const double own_timeouts = 6.0 * (2 * row.pause_after + 2 * row.pause_before);
    EXPECT_EQ(t.link.link_status(), 2);
    EXPECT_GE(took, own_timeouts);
    RecordProperty("silent_ms", std::to_string(took));

    t.ls.sysnum = 5;  // nothing of the silent probe is left to confuse the next reply
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok);
    EXPECT_TRUE(t.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Latency20Ms, FarGateway,
                         ::testing::Values(FarCase{Via::rfc2217, 9600}, FarCase{Via::rfc2217, 115200},
                                           FarCase{Via::raw, 115200}),
                         [](const auto& row) {
                             return std::string(row.param.via == Via::rfc2217 ? "rfc2217_" : "socket_") +
                                    std::to_string(row.param.baud);
                         });

// (Refused, unknown and black-hole gateways and bad names: tests/link/gateway_peers_test.cpp.)

// The gateway dies while a reply is awaited: the reception ends at once as
// silence and the cut is told once; the rest of the action's requests go
// nowhere without more messages, and the set-up after the gateway is back
// connects again.
TEST(GatewayFailures, KilledGatewayIsToldOnceAndTheNextSetUpReconnects) {
    CoreOverGateway t("addr=5,silent", Via::rfc2217);
    t.link.set_speed(2);
    ASSERT_EQ(t.link.last_init_result(), 0);
    t.master.build_read_request(t.master.settings().sysnum, fn::read_holding, reg::address, 1);
    t.link.send_packet(t.ex.tx, t.ex.tx_len);
    t.gateway.kill();
    t.link.receive_packet(t.ex.rx, t.ex.rx_count, 7);
    EXPECT_EQ(t.link.link_status(), 2);
    const std::vector<std::string> cut = {"шлюз " + t.gateway.rfc2217_url().substr(10) + ": шлюз разорвал соединение"};
    EXPECT_EQ(t.messages(), cut);

    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::no_answer);
    EXPECT_EQ(t.messages(), cut);
    EXPECT_TRUE(t.notices.empty());

    t.gateway.start();
    t.link.set_speed(2);
    EXPECT_EQ(t.link.last_init_result(), 0);
    EXPECT_EQ(t.messages(), cut);
}

// A gateway restarted between two exchanges costs nothing but a reconnect.
TEST(GatewayFailures, GatewayRestartedBetweenExchangesIsReconnectedOnce) {
    CoreOverGateway t("addr=5,baud=19200", Via::rfc2217);
    t.ls.baud = 19200;
    t.ls.baud = speed_array[3];
    t.link.set_speed(3);
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok);
    t.gateway.kill();
    t.gateway.start();  // configured for 9600: the reconnect must send 19200 again
    const uint8_t code = t.master.read_address(t.master.settings().sysnum);
    EXPECT_EQ(code, rc::ok) << packet_dump(code, t.ex) << t.sim.log_text();
    EXPECT_TRUE(t.messages().empty());
}

// The gateway gone: polling and the overview stop in the gateway's own
// words instead of blaming the device, and both go on once it is back.
TEST(GatewayFailures, LostGatewayIsNotBlamedOnTheDevice) {
    CoreOverGateway t("addr=5", Via::rfc2217);
    t.link.set_speed(2);
    ASSERT_EQ(t.link.last_init_result(), 0);
    AdrScor adr_scor{};
    adr_scor[5] = 2;
    SilentObserver observer;
    DeviceExchange ex{t.master, observer, t.rp.messages};
    IDeviceView view;
    OverviewTurns turns(t.core, observer);
    OverviewDevice device;
    device.address = 5;
    device.speed_code = 2;
    ASSERT_EQ(polling_tick(ex, adr_scor, 5, view), TickOutcome::read);
    EXPECT_FALSE(t.port.lost_connection());

    t.gateway.kill();
    const std::string refused = "шлюз " + t.gateway.rfc2217_url().substr(10) + ": соединение отвергнуто";
    EXPECT_EQ(polling_tick(ex, adr_scor, 5, view), TickOutcome::line_lost);
    EXPECT_EQ(t.port.lost_connection(), refused);
    EXPECT_FALSE(turns.poll(device));
    EXPECT_EQ(turns.failure(), refused);

    t.gateway.start();
    EXPECT_TRUE(turns.poll(device));
    EXPECT_FALSE(device.silent);
    EXPECT_FALSE(t.port.lost_connection());
    EXPECT_EQ(polling_tick(ex, adr_scor, 5, view), TickOutcome::read);
}

// The inspection window on a network port: the settings last sent to an
// RFC 2217 gateway; for a raw one, whose gateway keeps its own, nothing.
TEST_P(GatewayVia, InspectionRecordsHoldWhatWasSent) {
    CoreOverGateway t("addr=5,baud=19200", GetParam(), "19200n81");
    t.ls.baud = 19200;
    t.link.set_speed(3);
    ASSERT_EQ(t.link.last_init_result(), 0);
    const bool rfc2217 = GetParam() == Via::rfc2217;
    DCB dcb;
    ASSERT_EQ(t.port.properties().get_comm_state(dcb), 0);
    EXPECT_EQ(dcb.BaudRate, rfc2217 ? 19200u : 0u);
    EXPECT_EQ(dcb.ByteSize, rfc2217 ? 8 : 0);
    EXPECT_EQ(dcb.flags, dcb::fBinary);
    EXPECT_EQ(t.port.properties().set_comm_state(dcb), ENOTSUP);
    COMMPROP prop;
    ASSERT_EQ(t.port.properties().get_comm_properties(prop), 0);
    EXPECT_EQ(prop.dwSettableParams != 0, rfc2217);
    EXPECT_EQ(prop.dwMaxBaud, 0u);
    COMMCONFIG config;
    uint32_t size = sizeof config;
    ASSERT_EQ(t.port.properties().get_default_comm_config(t.link.paths().com1, config, size), 0);
    EXPECT_EQ(config.dcb.BaudRate, dcb.BaudRate);
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok);  // the inspection changed nothing
}

// COM1 behind the gateway, COM2 the device itself: each set-up opens the
// kind its name asks for, and leaving the gateway lets its session go.
TEST(GatewayPortNames, Com1AndCom2OfDifferentKindsTakeTurns) {
    GatewayLine line("addr=5", "9600n81");
    SimProcess local({"--device", "addr=5"});  // a line of its own: the gateway's stays the gateway's
    CoreOnUrl t(line.gateway.rfc2217_url(), local.link_path());
    for (const char* name : {"COM1", "COM2", "COM1"}) {
        t.ls.Com_port = name;
        t.link.set_speed(2);
        EXPECT_EQ(t.link.last_init_result(), 0) << name;
        EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok) << name;
        EXPECT_EQ(t.port.network() != nullptr, t.ls.Com_port == "COM1") << name;
    }
    EXPECT_TRUE(t.messages().empty());
}
