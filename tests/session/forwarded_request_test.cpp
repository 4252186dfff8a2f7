// A request handed in from outside, carried to one device as an RTU frame and
// its reply handed back: the frame on the wire whole, the reply's PDU, and
// what counts as no reply or a failed check.
#include "session/forwarded_request.h"

#include "session_line.h"

namespace {

using Pdu = std::vector<uint8_t>;

// Each row gets a fresh platform, line and Core, so a fault set on one device cannot carry over to
// the next. The address asked need not be the device's own: the silent row asks 9 while the one
// device is 5.
struct ForwardCase {
    const char* what;
    std::string device;  // torem-sim's items for the one device
    std::vector<std::string> line_options;
    uint8_t address;
    Pdu pdu;
    ForwardResult result;
    Pdu reply;  // when the result is a reply
};

FrameBytes with_address(uint8_t address, const Pdu& pdu) {
    FrameBytes body = {address};
    body.insert(body.end(), pdu.begin(), pdu.end());
    return rtu_frame(body);
}

// An exception counts as a reply: its function byte is the request's plus 0x80, so 0x11 comes back
// as 0x91 and 3 as 0x83. With res=6 and kol_step=10 two registers read 6 and 10, hence 0, 6, 0, 10
// after the byte count 4.
const ForwardCase kCases[] = {
    {"a register read", "addr=5,res=6,kol_step=10", {}, 5, {3, 0x0A, 0x00, 0, 2}, ForwardResult::reply,
     {3, 4, 0, 6, 0, 10}},
    {"coils", "addr=5,coils=0x75", {}, 5, {1, 0, 0, 0, 8}, ForwardResult::reply, {1, 1, 0x75}},
    {"a write", "addr=5", {}, 5, {16, 0x0A, 0x00, 0, 1, 2, 0, 12}, ForwardResult::reply, {16, 0x0A, 0x00, 0, 1}},
    {"an unknown function gets the device's own exception", "addr=5", {}, 5, {0x11}, ForwardResult::reply,
     {0x91, 1}},
    {"the device's exception", "addr=5,exception=4", {}, 5, {3, 0x0A, 0x00, 0, 2}, ForwardResult::reply,
     {0x83, 4}},
    {"an echoing line", "addr=5,res=6", {"--echo"}, 5, {3, 0x0A, 0x00, 0, 1}, ForwardResult::reply, {3, 2, 0, 6}},
    {"a silent address", "addr=5", {}, 9, {3, 0x0A, 0x00, 0, 2}, ForwardResult::no_reply, {}},
    {"a bad CRC", "addr=5,bad_crc", {}, 5, {3, 0x0A, 0x00, 0, 2}, ForwardResult::failed_check, {}},
    {"one register short", "addr=5,short=2", {}, 5, {3, 0x0A, 0x00, 0, 2}, ForwardResult::failed_check, {}},
    {"a cut reply", "addr=5,truncate=4", {}, 5, {3, 0x0A, 0x00, 0, 2}, ForwardResult::failed_check, {}},
    {"a cut reply of unknown length", "addr=5,truncate=4", {}, 5, {0x11}, ForwardResult::failed_check, {}},
};

class ForwardedRequest : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(ForwardedRequest, GoesOutAsOneRtuFrameAndBringsBackTheReplyOrWhyNot) {
    const ForwardCase& c = GetParam();
    FakePlatform fp;
    EmulatedLine line(fp.clock, {c.device}, c.line_options);
    Core core(line.port(), PortPaths{"/fake/com1", "/fake/com2"}, fp.platform());
    // forward_request is given no speed, so the link has to be at the PC side's beforehand.
    core.link.set_speed(core.settings.scor());

    const ForwardOutcome outcome = forward_request(core, c.address, c.pdu);
    // Exactly one frame in the failing rows too: neither silence nor a failed check brings a
    // second attempt.
    EXPECT_EQ(line.heard(), std::vector<std::string>{hex_text(with_address(c.address, c.pdu))}) << c.what;
    EXPECT_EQ(outcome.result, c.result) << c.what;
    // Rows without a reply expect an empty PDU, so the bytes of a damaged reply must not be handed
    // back.
    EXPECT_EQ(outcome.pdu, c.reply) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ForwardedRequest, ::testing::ValuesIn(kCases));

TEST(ForwardedRequest, AWriteSticksInTheDevice) {
    FakePlatform fp;
    EmulatedLine line(fp.clock, {"addr=5"});
    Core core(line.port(), PortPaths{"/fake/com1", "/fake/com2"}, fp.platform());
    core.link.set_speed(core.settings.scor());
    EXPECT_EQ(forward_request(core, 5, {16, 0x0A, 0x00, 0, 1, 2, 0, 17}).pdu, (Pdu{16, 0x0A, 0x00, 0, 1}));
    // The reply repeats the start and quantity but not the value, so 17 has to be looked up in the
    // device.
    EXPECT_EQ(line.device(0).state().holding.at(0x0A00), 17);
}

TEST(ForwardedRequest, WhatDoesNotFitTheBuffersNeverReachesTheLine) {
    FakePlatform fp;
    EmulatedLine line(fp.clock, {"addr=5"});
    Core core(line.port(), PortPaths{"/fake/com1", "/fake/com2"}, fp.platform());
    Pdu long_write = {16, 0x0A, 0x00, 0, 29, 58};
    long_write.resize(long_write.size() + 58, 0);
    // The read of 29 registers is itself 5 bytes; what is too long is its reply, 5 + 2 * 29 = 63
    // bytes as a frame. The write is long on its way out, 6 + 58 = 64 bytes before address and
    // CRC. An empty PDU gets the same result.
    for (const Pdu& pdu : {Pdu{3, 0x0A, 0x00, 0, 29}, long_write, Pdu{}}) {
        EXPECT_FALSE(fits_exchange_buffers(pdu)) << hex_text(pdu);
        EXPECT_EQ(forward_request(core, 5, pdu).result, ForwardResult::too_long) << hex_text(pdu);
    }
    EXPECT_TRUE(fits_exchange_buffers({3, 0x0A, 0x00, 0, 28}));
    EXPECT_TRUE(line.heard().empty());
}

TEST(ExpectedReplyFrame, FollowsTheFunctionsQuantity) {
    struct Row {
        Pdu pdu;
        std::optional<size_t> frame;
    };
    // Lengths include address and CRC. Bit reads round up to whole bytes, so 8 coils give 5 + 1 =
    // 6 and 9 give 7; register reads give 5 + 2n, so 13 give 31. Function 23 follows its read
    // quantity, 3, not the 1 it writes: 5 + 6 = 11. A request cut before its quantity has no
    // expected length.
    const Row rows[] = {
        {{1, 0, 0, 0, 8}, 6},           {{1, 0, 0, 0, 9}, 7},
        {{2, 0, 0, 0, 4}, 6},           {{3, 0x0A, 0, 0, 8}, 21},
        {{4, 0, 0x10, 0, 13}, 31},      {{5, 0, 1, 0xFF, 0}, 8},
        {{6, 0x0A, 0, 0, 1}, 8},        {{15, 0, 0, 0, 8, 1, 0xFF}, 8},
        {{16, 0x0A, 0, 0, 1, 2, 0, 6}, 8}, {{22, 0, 1, 0, 0xF2, 0, 0x25}, 10},
        {{23, 0, 1, 0, 3, 0, 2, 0, 1, 2, 0, 5}, 11}, {{8, 0, 0, 0x12, 0x34}, 8},
        {{0x11}, std::nullopt},         {{3, 0x0A}, std::nullopt},
        {{0x2B, 0x0E, 1, 0}, std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(expected_reply_frame(row.pdu), row.frame) << hex_text(row.pdu);
}

TEST(WriteFunctions, AreTheSixThatChangeTheDevice) {
    // The counter is wider than a byte because a uint8_t would wrap at 255 and the loop would
    // never end.
    for (unsigned f = 0; f < 256; ++f) {
        const bool write = f == 5 || f == 6 || f == 15 || f == 16 || f == 22 || f == 23;
        EXPECT_EQ(is_write_function(static_cast<uint8_t>(f)), write) << f;
    }
}

}  // namespace
