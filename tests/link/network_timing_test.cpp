// What the port learns of a gateway's round trip, and what it waits for on
// top of a wire's time-outs: the network's share, never the device's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core_on_url.h"
#include "link/network_timing.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "rtu_frames.h"
#include "scripted_gateway.h"

namespace {

struct EstimateCase {
    const char* name;
    double connect;  // below zero: not timed
    double opening;  // the gateway's answer to the session's opening; below zero: none
    std::vector<double> answers;
    std::vector<double> replies;
    double network_at_least;
    double network_at_most;
};

class RoundTripFromSamples : public ::testing::TestWithParam<EstimateCase> {};

std::vector<double> times(size_t n, double ms) { return std::vector<double>(n, ms); }

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string case_name(const ::testing::TestParamInfo<EstimateCase>& param) { return param.param.name; }

}  // namespace

TEST_P(RoundTripFromSamples, NetworkShareOnly) {
    const EstimateCase& c = GetParam();
    RoundTripEstimate gateway;
    if (c.connect >= 0) gateway.add_connect_time(c.connect);
    if (c.opening >= 0) gateway.add_opening_answer(c.opening);
    if (c.connect >= 0) gateway.add_connect_time(c.connect);  // a reconnect
    for (double ms : c.answers) gateway.add_gateway_answer(ms);
    for (double ms : c.replies) gateway.add_reply(ms);
    EXPECT_GE(gateway.network_ms(), c.network_at_least);
    EXPECT_LE(gateway.network_ms(), c.network_at_most);
    // The first read waits at least the network's share, and never less
    // than the wire's own time-out.
    EXPECT_GE(gateway.first_read_extra_ms(), std::max(c.network_at_least, 0.0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTripFromSamples,
    ::testing::Values(
        // The connect alone, with a round trip of slack for the jitter.
        EstimateCase{"ConnectOnly", 2.0, -1, {}, {}, 2.0, 2.0},
        // A relay answers the connect itself; the gateway's opening went to
        // the gateway and back, and a reconnect does not undo that.
        EstimateCase{"OpeningOutranksTheConnect", 0.05, 40.0, {}, {}, 40.0, 40.0},
        // A raw gateway answers nothing: its replies, device and all.
        EstimateCase{"RawGatewayCountsTheDevice", 0.1, -1, {}, times(10, 1.0), 1.0, 1.0},
        // A device turning round 0.9 ms beyond 3.5 characters behind a
        // gateway 0.1 ms away: only the 0.1 ms is the network's.
        EstimateCase{"DeviceShareIsNotTheNetworks", 0.05, 5.0, {0.1}, times(10, 1.0), 0.1, 0.1},
        // The network slows by 5 ms after the gateway last answered: the
        // replies grow beyond the device's share, and that counts.
        EstimateCase{"NetworkSlowingAfterTheSetUpCounts", 0.05, 5.0, {0.1}, concat(times(5, 1.0), times(40, 6.0)), 4.9,
                     5.1},
        // A gateway that sets its line up before it confirms: its answer is
        // slower than its replies, which bound the network's share.
        EstimateCase{"SlowSetUpIsBoundedByTheReplies", 0.05, 5.0, {30.0}, times(10, 1.0), 1.0, 1.0},
        // A device faster than 3.5 characters gives samples below zero:
        // nothing waits less than the wire's own time-out.
        EstimateCase{"FastDeviceNeverShortensTheWait", 0.05, 5.0, {0.2}, times(10, -0.3), -0.3, -0.3}),
    case_name);

// A device that takes 12 ms to turn round behind an RFC 2217 gateway on
// loopback: its replies come late, but a silent address need not wait for
// that, as it need not on a wire, whose time-outs already allow for it.
TEST(GatewayRoundTrip, AnRfc2217GatewaysAnswersKeepTheDevicesTurnaroundOut) {
    constexpr auto kTurnaround = std::chrono::milliseconds(12);
    ScriptedGateway peer([&](ScriptedGateway::Session& s) {
        std::vector<uint8_t> data = play_rfc2217_gateway(s);
        for (;;) {
            constexpr size_t kRequestSize = 8;
            while (data.size() < kRequestSize) {
                std::vector<uint8_t> raw;
                if (!s.receive(raw, 20)) return;
                data.insert(data.end(), raw.begin(), raw.end());  // no IAC in these requests
            }
            const FrameBytes request(data.begin(), data.begin() + kRequestSize);
            data.erase(data.begin(), data.begin() + kRequestSize);
            std::this_thread::sleep_for(kTurnaround);
            if (!s.send(rtu_frame({request[0], request[1], 2, 0, request[0]}))) return;
        }
    });
    CoreOnUrl t(peer.url("rfc2217"));
    t.ls.baud = 115200;
    t.link.set_speed(t.ls.scor());
    ASSERT_EQ(t.link.last_init_result(), 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t.master.read_address(5), rc::ok);

    const RoundTripEstimate& rtt = t.port.network()->round_trip();
    EXPECT_LT(rtt.network_ms(), 12.0 / 2);
    EXPECT_TRUE(t.messages().empty());
}
