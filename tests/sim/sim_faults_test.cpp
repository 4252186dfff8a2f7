// torem-sim's fault options: each one, on its own, changes the bytes on the
// wire in exactly its own way.
#include <gtest/gtest.h>

#include <cctype>

#include "fakes/row_name.h"
#include "raw_port.h"
#include "rtu_frames.h"
#include "sim_process.h"

namespace {

// Function 3 reads one register at 0x0800, which holds the device's own address; hence the data 00
// 05 in the good reply.
const FrameBytes kRead = read_request(5, 3, 0x0800, 1);
const FrameBytes kGood = rtu_frame({5, 3, 2, 0x00, 0x05});
// Function 16 writes 9 to 0x0A00, which holds 6 beforehand. A later read therefore shows whether
// the write took effect.
const FrameBytes kWrite = write_request(5, 0x0A00, {9});
const FrameBytes kNothing = {};

// The first frame is taken by value, so the shared constants stay as they are.
FrameBytes joined(FrameBytes a, const FrameBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The CRC is the last two bytes of a frame, and this flips the lowest bit of the first of them: 89
// 87 becomes 88 87. The frame must have at least two bytes, or the index wraps around.
FrameBytes flip_crc_bit(FrameBytes f) {
    f[f.size() - 2] ^= 0x01;
    return f;
}

struct FaultCase {
    const char* device;
    // Must be as long as the replies list, since the test indexes both with the same counter.
    std::vector<FrameBytes> requests;  // sent one after another
    std::vector<FrameBytes> replies;   // expected, one per request; empty = silence
    const char* log_note;
};

// gtest finds this by argument-dependent lookup and prints the option text for a failing row
// instead of a dump of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.device; }

// Must stay below the frame constants, because the rows copy them during initialization, which
// runs in order of definition. An exception reply carries the function code with the top bit set:
// 3 gives 0x83, 16 gives 0x90. In the combined row the address changes first, the CRC is computed
// over it and then spoiled, and the stray byte goes in front.
const FaultCase kFaults[] = {
    {"silent", {kRead, kWrite}, {kNothing, kNothing}, "-- silent (fault)"},
    {"stray=2", {kRead}, {joined({0x00, 0x00}, kGood)}, "-- fault: 2 stray bytes first"},
    {"stray=3:0xFF", {kRead}, {joined({0xFF, 0xFF, 0xFF}, kGood)}, "-- fault: 3 stray bytes first"},
    {"bad_crc", {kRead}, {flip_crc_bit(kGood)}, "-- fault: bad CRC"},
    {"exception=10", {kRead, kRead}, {rtu_frame({5, 0x83, 10}), rtu_frame({5, 0x83, 10})}, "-- fault: exception 10"},
    {"exception=10:once", {kRead, kRead}, {rtu_frame({5, 0x83, 10}), kGood}, "-- fault: exception 10 once"},
    // The refused write is not carried out.
    {"exception=4:once",
     {kWrite, read_request(5, 3, 0x0A00, 1)},
     {rtu_frame({5, 0x90, 4}), rtu_frame({5, 3, 2, 0, 6})},
     "-- fault: exception 4 once"},
    {"exception=0", {kRead}, {rtu_frame({5, 0x83, 0})}, "-- fault: exception 0"},
    {"reply_addr=6", {kRead}, {rtu_frame({6, 3, 2, 0x00, 0x05})}, "-- fault: reply from address 6"},
    {"bad_echo", {kWrite}, {rtu_frame({5, 16, 0x0A, 0x01, 0x00, 0x01})}, "-- fault: echo start + 1"},
    {"bad_echo_count", {kWrite}, {rtu_frame({5, 16, 0x0A, 0x00, 0x00, 0x02})}, "-- fault: echo quantity + 1"},
    {"bad_echo", {kRead}, {kGood}, ""},  // reads are not touched
    // Count and CRC agree with the shorter data; shorter reads and coils are not touched.
    {"short=2",
     {read_request(5, 3, 0x0A00, 2), kRead, read_request(5, 1, 0, 8)},
     {rtu_frame({5, 3, 2, 0, 6}), kGood, rtu_frame({5, 1, 1, 0x11})},
     "-- fault: one register short"},
    {"truncate=4", {kRead}, {FrameBytes(kGood.begin(), kGood.begin() + 4)}, "-- fault: cut to 4 bytes"},
    {"skip=2", {kRead, kRead, kRead}, {kNothing, kNothing, kGood}, "-- silent: request 2 of the first 2 skipped"},
    {"only=2", {kRead, kRead, kRead}, {kNothing, kGood, kNothing}, "-- silent: request 3, answers only request 2"},
    {"quiet_after=2", {kRead, kRead, kRead, kRead}, {kGood, kGood, kNothing, kNothing}, "-- silent: request 4, quiet after 2"},
    {"stray=1,reply_addr=9,bad_crc",
     {kRead},
     {joined({0x00}, flip_crc_bit(rtu_frame({9, 3, 2, 0x00, 0x05})))},
     "-- fault: reply from address 9, bad CRC, 1 stray bytes first"},
};

class SimFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SimFaults, ShapesTheRepliesAsAsked) {
    const auto& c = GetParam();
    // A fresh sim for each row, so the counts behind once, skip, only and quiet_after start from
    // zero.
    SimProcess sim({"--device", std::string("addr=5,") + c.device});
    RawPort port(sim.link_path(), 9600);
    for (size_t i = 0; i < c.requests.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i + 1));
        EXPECT_EQ(hex_text(port.exchange(c.requests[i])), hex_text(c.replies[i]));
    }
    // An empty note means that there is nothing to look for in the log; the pointer itself must
    // not be null.
    if (*c.log_note) {
        EXPECT_TRUE(sim.wait_for_log(c.log_note)) << sim.log_text();
    }
    // Exit status 0 shows that the sim outlived its own fault.
    EXPECT_EQ(sim.stop(), 0) << sim.error_text();
}

// The index keeps the test names unique, as gtest requires: bad_echo is both row 9 and row 11.
INSTANTIATE_TEST_SUITE_P(Rows, SimFaults, ::testing::ValuesIn(kFaults), [](const auto& row) {
    return row_name(std::to_string(row.index) + "_" + row.param.device);
});

// Three devices on one line: the silence of 5 must not mute 6 or 7, and the spoiled CRC of 6 must
// not reach 7. Each reply holds its sender's address as data.
TEST(SimFaultsScope, FaultsBelongToTheirOwnDevice) {
    SimProcess sim({"--device", "addr=5,silent", "--device", "addr=6,bad_crc", "--device", "addr=7"});
    RawPort port(sim.link_path(), 9600);
    EXPECT_TRUE(port.exchange(kRead).empty());
    EXPECT_EQ(hex_text(port.exchange(read_request(6, 3, 0x0800, 1))), hex_text(flip_crc_bit(rtu_frame({6, 3, 2, 0, 6}))));
    EXPECT_EQ(hex_text(port.exchange(read_request(7, 3, 0x0800, 1))), hex_text(rtu_frame({7, 3, 2, 0, 7})));
}

}  // namespace
