// ser2net passing each byte on as it comes off the line (chardelay: false)
// in front of torem-sim at 115200 bit/s: a reply crosses as many small TCP
// segments, which ser2net's TCP holds back while one is unacknowledged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core_on_url.h"
#include "protocol/result_codes.h"
#include "rtu_frames.h"
#include "ser2net_process.h"
#include "sim_process.h"

namespace {

constexpr uint8_t kDevice = 5;

// The replies the emulator logged as sent, in order, as hex text.
std::vector<std::string> replies_sent_by(const SimProcess& sim) {
    std::vector<std::string> replies;
    for (const std::string& line : sim.log_lines()) {
        const size_t at = line.find(" out ");
        if (at == std::string::npos) continue;
        const std::string frame = line.substr(at + 5);
        replies.push_back(frame.substr(0, frame.find(" --")));
    }
    return replies;
}

class GatewayPassingBytesOnOverSim : public ::testing::TestWithParam<const char*> {};

}  // namespace

// The full query many times over: every reply the device sent arrives
// whole, none is cut at a segment's end, none is taken for the next one's.
TEST_P(GatewayPassingBytesOnOverSim, EveryReplyOfTheFullQueryArrivesWhole) {
    SimProcess sim({"--device", "addr=5,baud=115200"});
    Ser2netProcess gateway(sim.link_path(), "115200n81", Ser2netProcess::Bytes::passed_on);
    const bool rfc2217 = std::string(GetParam()) == "rfc2217";
    CoreOnUrl t(rfc2217 ? gateway.rfc2217_url() : gateway.raw_url());
    t.ls.baud = 115200;
    t.link.set_speed(t.ls.scor());
    ASSERT_EQ(t.link.last_init_result(), 0);

    const std::vector<std::function<uint8_t()>> full_query = {
        [&] { return t.master.read_address(kDevice); },
        [&] { return t.master.read_setting_block(kDevice); },
        [&] { return t.master.read_measurement_block(kDevice); },
    };
    std::vector<std::string> received;
    for (int round = 0; round < 10; ++round) {
        for (const auto& read : full_query) {
            EXPECT_EQ(read(), rc::ok) << "round " << round;
            received.push_back(hex_text(t.received()));
        }
    }
    // The emulator logs a reply once it has gone out.
    ASSERT_TRUE(sim.wait_for_log("out " + received.back()));
    EXPECT_EQ(received, replies_sent_by(sim));
    EXPECT_TRUE(t.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, GatewayPassingBytesOnOverSim, ::testing::Values("socket", "rfc2217"));
