// torem-sim's register map and its answers, byte for byte, over the pty.
#include <gtest/gtest.h>

#include "raw_port.h"
#include "rtu_frames.h"
#include "sim_process.h"

namespace {

// Each test gets its own sim process, so a register, address or speed changed by one test never
// reaches the next.
class SimRegisters : public ::testing::Test {
protected:
    // The order of these two members matters: port opens the path that sim provides, so sim must
    // be constructed first. Destruction runs the other way and closes the port before sim goes.
    SimProcess sim{{"--device", "addr=5,baud=9600"}};
    RawPort port{sim.link_path(), 9600};

    // An empty result means the sim stayed silent for the 150 ms that exchange() waits for a first
    // byte. The tests of changed line settings rely on this to prove that a request was ignored.
    FrameBytes ask(const FrameBytes& request) { return port.exchange(request); }

    // A clean exit on SIGTERM; in sanitizer builds also no report.
    void TearDown() override { EXPECT_EQ(sim.stop(), 0) << sim.error_text(); }
};

// Both frames are written out in full, checksum included, to anchor the helpers. The other tests
// build requests with read_request() and expectations with rtu_frame(), so a checksum error shared
// by helper and sim would show up only here.
TEST_F(SimRegisters, AddressReadAnswersWithTheKnownBytes) {
    const FrameBytes request = {0x05, 0x03, 0x08, 0x00, 0x00, 0x01, 0x87, 0xEE};
    ASSERT_EQ(read_request(5, 3, 0x0800, 1), request);
    EXPECT_EQ(hex_text(ask(request)), "05 03 02 00 05 89 87");
}

struct ReadCase {
    const char* what;
    uint8_t function;
    uint16_t start;
    uint16_t count;
    // The length of data also supplies the expected byte count, so a row must list exactly what
    // its count asks for: 13 registers need 26 bytes, while 8 coils need one.
    FrameBytes data;  // reply after address, function and byte count
};

// The default image: a 10-step, 6-ohm device reading 28.5 ohm (47.5 %, step 4).
const ReadCase kDefaultReads[] = {
    {"interface registers", 3, 0x0800, 4, {0x00, 0x05, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}},
    {"calibration, high word first", 3, 0x0900, 4, {0x00, 0x00, 0x2E, 0xE0, 0x00, 0x03, 0x3C, 0x20}},
    {"setting block", 3, 0x0A00, 8,
     {0x00, 0x06, 0x00, 0x0A, 0x00, 0x09, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x01, 0x2C, 0x00, 0x05}},
    {"measurement block", 4, 0x0010, 13,
     {0x00, 0x04,                          // step 4
      0x00, 0x00, 0x3E, 0x42,              // izmproc 47.5, least significant byte first
      0x00, 0x00, 0xE4, 0x41,              // izmznach 28.5, the same
      0x00, 0x00, 0x45, 0x24,              // izm_imp 17700, high word first
      0x42, 0x3E, 0x00, 0x00,              // proc 47.5, high word first
      0x41, 0xE4, 0x00, 0x00,              // te 28.5
      0x01, 0xDB, 0x01, 0x1D}},            // procw 475, tew 285
    {"name in Windows-1251", 4, 0x0200, 3, {0xD2, 0xCE, 0xD0, 0xC5, 0xCC, 0x20}},
    {"version", 4, 0x020A, 5, {'V', '1', '.', '0', '2', ' ', '2', '0', '2', '6'}},
    {"display showing the step, then ci", 4, 0x0214, 5, {' ', ' ', ' ', ' ', ' ', ' ', '4', ' ', 0x00, 0x00}},
    {"coils: key K1, LED K1", 1, 0, 8, {0x11}},
    {"discrete inputs: PR on", 2, 0, 4, {0x0E}},
    {"coils from the middle", 1, 4, 3, {0x01}},
};

// All rows run against one sim process, and SCOPED_TRACE names the row that failed. Bits are
// packed lowest first: coils 0 to 7 read as 0x11, so coils 0 and 4 are on, and reading three coils
// from 4 moves coil 4 down to bit 0, giving 0x01.
TEST_F(SimRegisters, DefaultImageReadsAsDocumented) {
    for (const auto& c : kDefaultReads) {
        SCOPED_TRACE(c.what);
        FrameBytes body = {5, c.function, static_cast<uint8_t>(c.data.size())};
        body.insert(body.end(), c.data.begin(), c.data.end());
        EXPECT_EQ(hex_text(ask(read_request(5, c.function, c.start, c.count))), hex_text(rtu_frame(body)));
    }
}

struct ExceptionCase {
    const char* what;
    // A whole frame instead of its parameters, so that a row can also hold requests the helpers
    // would not build, such as a wrong byte count or an unsupported function.
    FrameBytes request;
    uint8_t code;
};

// Ranges are chosen to miss by one. The measurement block covers 0x0010 to 0x001C, so two
// registers from 0x001C run one past its end; coils 7 and 8 are asked for where 7 is the last;
// quantity 126 is one above the Modbus limit of 125. The byte count row announces 2 bytes for 2
// registers, which need 4.
const ExceptionCase kExceptions[] = {
    {"input register without meaning", read_request(5, 4, 0x0020, 1), 2},
    {"range running past the measurement block", read_request(5, 4, 0x001C, 2), 2},
    {"gap between name and version", read_request(5, 4, 0x0200, 4), 2},
    {"holding register without meaning", read_request(5, 3, 0x0A08, 1), 2},
    {"coil 8 does not exist", read_request(5, 1, 7, 2), 2},
    {"discrete input 4 does not exist", read_request(5, 2, 0, 5), 2},
    {"quantity 0", read_request(5, 3, 0x0A00, 0), 3},
    {"quantity 126", read_request(5, 4, 0x0010, 126), 3},
    {"write to an input register", write_request(5, 0x0010, {1}), 2},
    {"write of address 0", write_request(5, 0x0800, {0}), 3},
    {"write of address 248", write_request(5, 0x0800, {248}), 3},
    {"write of speed code 7", write_request(5, 0x0801, {7}), 3},
    {"write of 3 stop bits", write_request(5, 0x0803, {3}), 3},
    {"write with a byte count that does not fit the quantity",
     rtu_frame({5, 16, 0x0A, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01}), 3},
    // Functions the device lacks end by the frame gap and get exception 1.
    {"function 6", rtu_frame({5, 6, 0x0A, 0x00, 0x00, 0x01}), 1},
    {"function 5", rtu_frame({5, 5, 0x00, 0x00, 0xFF, 0x00}), 1},
};

TEST_F(SimRegisters, RefusesWithTheModbusExceptionCode) {
    for (const auto& c : kExceptions) {
        SCOPED_TRACE(c.what);
        // Byte 0 of a frame is the address and byte 1 the function. An exception reply returns the
        // function with its top bit set, so 4 becomes 0x84 and 16 becomes 0x90, followed by the
        // code alone.
        const uint8_t function = c.request[1];
        EXPECT_EQ(hex_text(ask(c.request)), hex_text(rtu_frame({5, static_cast<uint8_t>(function | 0x80), c.code})));
    }
    // None of the refused writes changed anything.
    EXPECT_EQ(hex_text(ask(read_request(5, 3, 0x0800, 4))),
              hex_text(rtu_frame({5, 3, 8, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01})));
}

// A write reply carries the start and the quantity but none of the values, so only the reads at
// the end prove that they were stored. Registers 0x0A03 and 0x0A04 are not written and must still
// show their default 1 between the new values. The pair 0x0001, 0x86A0 is 100000 with its high
// word first.
TEST_F(SimRegisters, WritesStickAndEchoStartAndQuantity) {
    EXPECT_EQ(hex_text(ask(write_request(5, 0x0A00, {12, 20, 19}))), hex_text(rtu_frame({5, 16, 0x0A, 0x00, 0x00, 0x03})));
    EXPECT_EQ(hex_text(ask(write_request(5, 0x0A05, {0x0102}))), hex_text(rtu_frame({5, 16, 0x0A, 0x05, 0x00, 0x01})));
    EXPECT_EQ(hex_text(ask(write_request(5, 0x0900, {0x0001, 0x86A0}))), hex_text(rtu_frame({5, 16, 0x09, 0x00, 0x00, 0x02})));
    EXPECT_EQ(hex_text(ask(read_request(5, 3, 0x0A00, 6))),
              hex_text(rtu_frame({5, 3, 12, 0, 12, 0, 20, 0, 19, 0, 1, 0, 1, 0x01, 0x02})));
    EXPECT_EQ(hex_text(ask(read_request(5, 3, 0x0900, 2))), hex_text(rtu_frame({5, 3, 4, 0x00, 0x01, 0x86, 0xA0})));
}

TEST_F(SimRegisters, WriteIsAllOrNothing) {
    // 0x0A07 exists, 0x0A08 does not: the whole write is refused.
    EXPECT_EQ(hex_text(ask(write_request(5, 0x0A07, {77, 78}))), hex_text(rtu_frame({5, 0x90, 2})));
    // The valid half must not have been stored: 0x0A07 still holds its default 5, not 77.
    EXPECT_EQ(hex_text(ask(read_request(5, 3, 0x0A07, 1))), hex_text(rtu_frame({5, 3, 2, 0x00, 0x05})));
}

TEST_F(SimRegisters, AddressChangesAfterTheReplyFromTheOldAddress) {
    EXPECT_EQ(hex_text(ask(write_request(5, 0x0800, {7}))), hex_text(rtu_frame({5, 16, 0x08, 0x00, 0x00, 0x01})));
    // The old address has to be silent before the new one is tried; otherwise a sim answering to
    // both would pass.
    EXPECT_TRUE(ask(read_request(5, 3, 0x0800, 1)).empty());
    EXPECT_EQ(hex_text(ask(read_request(7, 3, 0x0800, 1))), hex_text(rtu_frame({7, 3, 2, 0x00, 0x07})));
    EXPECT_TRUE(sim.wait_for_log("address 5 at 9600 bit/s, 1 stop, parity none -> now address 7"));
}

// Speed code 3 stands for 19200 here. A pty passes bytes whatever speed is set, so silence at the
// old setting has to come from the sim itself. That is why each change is checked twice: no answer
// before the port follows, an answer after.
TEST_F(SimRegisters, SpeedChangesAfterTheReplyAtTheOldSpeed) {
    const auto echo = port.exchange(write_request(5, 0x0801, {3}));
    EXPECT_EQ(hex_text(echo), hex_text(rtu_frame({5, 16, 0x08, 0x01, 0x00, 0x01})));
    EXPECT_TRUE(ask(read_request(5, 3, 0x0801, 1)).empty()) << "still answers at 9600";
    port.set_line(19200);
    EXPECT_EQ(hex_text(ask(read_request(5, 3, 0x0801, 1))), hex_text(rtu_frame({5, 3, 2, 0x00, 0x03})));
    // Stop bits likewise: the echo at one stop bit, then only two will do.
    EXPECT_EQ(hex_text(ask(write_request(5, 0x0803, {2}))), hex_text(rtu_frame({5, 16, 0x08, 0x03, 0x00, 0x01})));
    EXPECT_TRUE(ask(read_request(5, 3, 0x0803, 1)).empty());
    // set_line() replaces all settings, and its stop bits default to 1, so the speed is repeated
    // here along with the 2.
    port.set_line(19200, 2);
    EXPECT_EQ(hex_text(ask(read_request(5, 3, 0x0803, 1))), hex_text(rtu_frame({5, 3, 2, 0x00, 0x02})));
}

// Named items must land in the same registers and formats as the default image. For example, 100
// as a float is 0x42C80000: izmproc shows it as 00 00 C8 42, proc as 42 C8 00 00. procw=12.3 is
// stored in tenths as 123, or 0x7B, and the five-letter name is padded with a space to fill its
// three registers.
TEST(SimRegisterOptions, CommandLineSetsNamedAndRawRegisters) {
    SimProcess sim({"--device",
                    "addr=9,name=Щит-1,version=V2.00 test,display=1 2 3 4 ,step=7,izmproc=100,proc=100,procw=12.3,"
                    "hr:0x0A00=0x0105,ir:0x0010=0x0102,ir:0x0300=0xBEEF,coils=0xA5,inputs=3,cal100=100000"});
    RawPort port(sim.link_path(), 9600);
    struct Row {
        FrameBytes request;
        FrameBytes data;
    } rows[] = {
        {read_request(9, 4, 0x0200, 3), {0xD9, 0xE8, 0xF2, '-', '1', ' '}},
        {read_request(9, 4, 0x020A, 5), {'V', '2', '.', '0', '0', ' ', 't', 'e', 's', 't'}},
        {read_request(9, 4, 0x0214, 4), {'1', ' ', '2', ' ', '3', ' ', '4', ' '}},
        // The raw ir: item came after step=, so it wins.
        {read_request(9, 4, 0x0010, 3), {0x01, 0x02, 0x00, 0x00, 0xC8, 0x42}},
        {read_request(9, 4, 0x0017, 2), {0x42, 0xC8, 0x00, 0x00}},
        {read_request(9, 4, 0x001B, 1), {0x00, 0x7B}},
        {read_request(9, 3, 0x0A00, 1), {0x01, 0x05}},
        {read_request(9, 4, 0x0300, 1), {0xBE, 0xEF}},
        {read_request(9, 1, 0, 8), {0xA5}},
        {read_request(9, 2, 0, 4), {0x03}},
        {read_request(9, 3, 0x0902, 2), {0x00, 0x01, 0x86, 0xA0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(hex_text(r.request));
        FrameBytes body = {9, r.request[1], static_cast<uint8_t>(r.data.size())};
        body.insert(body.end(), r.data.begin(), r.data.end());
        EXPECT_EQ(hex_text(port.exchange(r.request)), hex_text(rtu_frame(body)));
    }
}

TEST(SimRegisterOptions, ReadOf28RegistersWorks) {
    std::string items = "addr=3";
    // Addresses and values are passed in decimal here, where the test above uses hex. Each
    // register gets a different value, so a shifted or repeated register shows up in the
    // comparison.
    for (unsigned i = 0; i < 28; ++i) items += ",ir:" + std::to_string(0x0100 + i) + "=" + std::to_string(1000 + i);
    SimProcess sim({"--device", items});
    RawPort port(sim.link_path(), 9600);
    // 28 registers make 56 data bytes and, with address, function, byte count and checksum, a
    // frame of 61. Each value goes high byte first: 1000 becomes 03 E8.
    FrameBytes body = {3, 4, 56};
    for (unsigned i = 0; i < 28; ++i) {
        body.push_back(static_cast<uint8_t>((1000 + i) >> 8));
        body.push_back(static_cast<uint8_t>((1000 + i) & 0xFF));
    }
    EXPECT_EQ(hex_text(port.exchange(read_request(3, 4, 0x0100, 28))), hex_text(rtu_frame(body)));
}

}  // namespace
