// A gateway that passes the line's bytes on as they come (ser2net with
// chardelay: false) sends a reply as many small TCP segments, and its TCP
// (Nagle, which ser2net leaves on) holds each one back until the one before
// it is acknowledged. Every reply still arrives whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_on_url.h"
#include "link/network_timing.h"
#include "link/telnet_codec.h"
#include "protocol/register_map.h"
#include "rtu_frames.h"
#include "scripted_gateway.h"

namespace {

using Session = ScriptedGateway::Session;

constexpr uint8_t kDevice = 5;

// Holding registers counting up from the start address, as a reply frame.
FrameBytes reply_to_read(const FrameBytes& request) {
    const uint16_t start = static_cast<uint16_t>(request[2] << 8 | request[3]);
    const uint16_t count = static_cast<uint16_t>(request[4] << 8 | request[5]);
    FrameBytes body = {request[0], request[1], static_cast<uint8_t>(2 * count)};
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t value = static_cast<uint16_t>(start + i);
        body.push_back(static_cast<uint8_t>(value >> 8));
        body.push_back(static_cast<uint8_t>(value));
    }
    return rtu_frame(body);
}

// The device behind the gateway: each read request it hears is answered,
// the reply handed to TCP a byte at a time, back to back, as the gateway
// reads it off a fast line. TCP_NODELAY stays off.
void pass_replies_on_byte_by_byte(const Session& s, bool rfc2217) {
    TelnetDecoder decoder;
    std::vector<uint8_t> data = rfc2217 ? play_rfc2217_gateway(s) : std::vector<uint8_t>{};
    for (;;) {
        constexpr size_t kRequestSize = 8;
        while (data.size() < kRequestSize) {
            std::vector<uint8_t> raw;
            if (!s.receive(raw, 20)) return;
            if (rfc2217)
                decoder.feed(raw.data(), raw.size(), data);
            else
                data.insert(data.end(), raw.begin(), raw.end());
        }
        const FrameBytes request(data.begin(), data.begin() + kRequestSize);
        data.erase(data.begin(), data.begin() + kRequestSize);
        for (uint8_t byte : reply_to_read(request))
            if (!s.send(rfc2217 ? telnet_escape(&byte, 1) : std::vector<uint8_t>{byte})) return;
    }
}

class GatewayPassingBytesOn : public ::testing::TestWithParam<const char*> {};

}  // namespace

// Short and long replies at 115200 bit/s, many in a row: the client's own
// delayed acknowledgement (40 ms) must not hold the rest of a reply past
// the read's wait, nor teach the port to wait that long.
TEST_P(GatewayPassingBytesOn, EveryReplyArrivesWhole) {
    const bool rfc2217 = std::string(GetParam()) == "rfc2217";
    ScriptedGateway peer([rfc2217](Session& s) { pass_replies_on_byte_by_byte(s, rfc2217); });
    CoreOnUrl t(peer.url(GetParam()));
    t.ls.baud = 115200;
    t.link.set_speed(t.ls.scor());
    ASSERT_EQ(t.link.last_init_result(), 0);

    for (int round = 0; round < 8; ++round) {
        for (uint16_t count : {uint16_t{1}, uint16_t{8}, uint16_t{13}}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(count) + " registers");
            t.master.build_read_request(kDevice, fn::read_holding, 0x0100, count);
            t.link.send_packet(t.ex.tx, t.ex.tx_len);
            t.link.receive_packet(t.ex.rx, t.ex.rx_count, static_cast<uint8_t>(2 * count + 5));
            EXPECT_EQ(hex_text(t.received()), hex_text(reply_to_read(read_request(kDevice, 3, 0x0100, count))));
        }
    }
    EXPECT_TRUE(t.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, GatewayPassingBytesOn, ::testing::Values("socket", "rfc2217"));

// What a read waits for after a part of a reply: a silence measured while
// the port waited raises it at once; a part that came while the link paused
// between reads may have been held back by this side, so its silence only
// lets a longer one fade; the line's own gap when that is longer.
TEST(ReplySilence, OnlyAMeasuredSilenceRaisesTheByteGap) {
    RoundTripEstimate gateway;
    EXPECT_FALSE(gateway.gaps_known());
    gateway.add_later_part(30, false);
    EXPECT_TRUE(gateway.gaps_known());
    EXPECT_DOUBLE_EQ(gateway.byte_gap_ms(1), 1);
    gateway.add_later_part(30, true);
    EXPECT_DOUBLE_EQ(gateway.byte_gap_ms(1), 30);
    gateway.add_later_part(0.5, false);
    EXPECT_LT(gateway.byte_gap_ms(1), 30);
    EXPECT_GT(gateway.byte_gap_ms(1), 25);
    EXPECT_DOUBLE_EQ(gateway.byte_gap_ms(40), 40);
}

// A device that turns round sooner than 3.5 characters gives samples below
// zero; their spread is still the path's jitter, which the byte gap keeps
// as a margin, while no wait is shortened below the wire's own.
TEST(RoundTrip, SamplesBelowZeroStillShowTheirJitter) {
    RoundTripEstimate gateway;
    for (double ms : {-2.5, -1.5, -3.0, -2.0, -2.5}) gateway.add_reply(ms);
    EXPECT_GT(gateway.jitter_ms(), 0.0);
    EXPECT_DOUBLE_EQ(gateway.first_read_extra_ms(), gateway.jitter_ms());
    EXPECT_GT(gateway.byte_gap_ms(2), 2.0);
}
