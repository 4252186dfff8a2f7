/*
 * Feeds hand-built replies to the master's answer checks and compares the result code and the
 * decoded device state with the expected values. A test passes function, start register, count and
 * data bytes to the fixture's decode, which puts a framed reply straight into the receive buffer,
 * so that no port takes part. The check then reads that buffer and writes to dev, while ls holds
 * the PC side's own settings. State in dev carries over from one decode to the next within a test,
 * so loops over rows reset what they compare.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "fakes/core_fixture.h"
#include "protocol/result_codes.h"

// A valid read reply with the given data bytes, decoded by the matching check.
struct Decoding : CoreFixture {
    // Builds address, function, byte count and data, has with_crc complete the frame, and runs the
    // check for that function. A negative byte_count means the true size of data; another value
    // puts a false count on the wire while the data stays as given. start and count stand for the
    // request and reach only the register checks, since those for functions 1 and 2 take no
    // arguments.
    uint8_t decode(uint8_t function, uint16_t start, uint16_t count, const std::vector<uint8_t>& data,
                   int byte_count = -1) {
        std::vector<uint8_t> body(3 + data.size());
        body[0] = ls.sysnum;
        body[1] = function;
        body[2] = static_cast<uint8_t>(byte_count < 0 ? data.size() : static_cast<size_t>(byte_count));
        std::copy(data.begin(), data.end(), body.begin() + 3);
        const auto reply = with_crc(body);
        // Overwrites what an earlier, longer reply left behind, so the bytes after this frame are
        // known filler. The frame itself starts at index 1.
        ex.rx.fill(0x2E);
        std::copy(reply.begin(), reply.end(), ex.rx.begin() + 1);
        // Counts the CRC but not index 0: 16 data bytes give 3 + 16 + 2 = 21.
        ex.rx_count = static_cast<uint8_t>(reply.size());
        ex.link_status = 0;
        ex.req_address = ls.sysnum;  // as a request to the PC side's address left it
        switch (function) {
            case 1: return master.check_answer_coils();
            case 2: return master.check_answer_inputs();
            case 3: return master.check_answer_holding(start, count);
            default: return master.check_answer_input_regs(start, count);
        }
    }
};

// Eight consecutive registers fill eight fields, high byte first: 0x01 0x2C is 300. last_value
// ends up with the last register of the reply, here 5.
TEST_F(Decoding, SettingBlock) {
    EXPECT_EQ(decode(3, 0x0A00, 8, {0x00, 0x06, 0x00, 0x0A, 0x00, 0x09, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01, 0x2C, 0x00, 0x05}), rc::ok);
    EXPECT_EQ(dev.res, 6);
    EXPECT_EQ(dev.kol_step, 10);
    EXPECT_EQ(dev.por_step, 9);
    EXPECT_EQ(dev.light, 1);
    EXPECT_EQ(dev.cal_enable, 1);
    EXPECT_EQ(dev.v_ind, 1);
    EXPECT_EQ(dev.sum_res, 300);
    EXPECT_EQ(dev.proc_dopusk, 5);
    EXPECT_EQ(dev.last_value, 5);
}

// The register holds 0x0105, which is 261; the field takes 5.
TEST_F(Decoding, OneByteFieldsKeepTheLowByte) {
    EXPECT_EQ(decode(3, 0x0A00, 1, {0x01, 0x05}), rc::ok);
    EXPECT_EQ(dev.res, 5);
}

// 0x0001 and 0x86A0 make 1 * 65536 + 34464 = 100000.
TEST_F(Decoding, CalibrationCodeHighWordFirst) {
    EXPECT_EQ(decode(3, 0x0900, 2, {0x00, 0x01, 0x86, 0xA0}), rc::ok);
    EXPECT_EQ(dev.cal0, 100000u);
}

// The same four bytes go to two fields with opposite byte orders. Read from the last byte back
// they are 0x42C80000, the float 100.0; read from the first on they are 0x0000C842, which is some
// other number.
TEST_F(Decoding, PercentIsLittleEndianButProcIsHighWordFirst) {
    EXPECT_EQ(decode(4, 0x0011, 2, {0x00, 0x00, 0xC8, 0x42}), rc::ok);
    EXPECT_FLOAT_EQ(as_single(dev.izmproc), 100.0f);
    EXPECT_EQ(decode(4, 0x0017, 2, {0x00, 0x00, 0xC8, 0x42}), rc::ok);
    EXPECT_EQ(dev.proc, 0x0000C842u);
    EXPECT_NE(as_single(dev.proc), 100.0f);
}

// Registers hold tenths: 0x04D2 is 1234 and becomes 123.4, and 7 becomes 0.7.
TEST_F(Decoding, TenthsRegisters) {
    EXPECT_EQ(decode(4, 0x001B, 2, {0x04, 0xD2, 0x00, 0x07}), rc::ok);
    EXPECT_DOUBLE_EQ(dev.procw, 123.4);
    EXPECT_DOUBLE_EQ(dev.tew, 0.7);
}

// Thirteen registers are 26 bytes: one register for step, five values of two registers each, and
// two registers of tenths (0x01DB is 475, 0x011D is 285).
TEST_F(Decoding, MeasurementBlockFillsEveryField) {
    // pct differs from p2 and ohm from t2, so a value decoded into the wrong field of its pair
    // fails the comparison.
    const float pct = 47.5f, ohm = 28.5f, p2 = 47.25f, t2 = 28.25f;
    uint32_t b[4];
    std::memcpy(&b[0], &pct, 4);
    std::memcpy(&b[1], &ohm, 4);
    std::memcpy(&b[2], &p2, 4);
    std::memcpy(&b[3], &t2, 4);
    // Shifts fix the byte order of the test data whatever the byte order of the machine running
    // the test.
    auto le = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
    auto be = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; };
    std::vector<uint8_t> data{0x00, 0x04};
    // The order is that of the registers: the first two values go low byte first, the other three
    // high byte first.
    for (auto part : {le(b[0]), le(b[1]), be(123456), be(b[2]), be(b[3])}) data.insert(data.end(), part.begin(), part.end());
    data.insert(data.end(), {0x01, 0xDB, 0x01, 0x1D});
    EXPECT_EQ(decode(4, 0x0010, 13, data), rc::ok);
    EXPECT_EQ(dev.step, 4);
    EXPECT_FLOAT_EQ(as_single(dev.izmproc), pct);
    EXPECT_FLOAT_EQ(as_single(dev.izmznach), ohm);
    EXPECT_EQ(dev.izm_imp, 123456u);
    EXPECT_FLOAT_EQ(as_single(dev.proc), p2);
    EXPECT_FLOAT_EQ(as_single(dev.te), t2);
    EXPECT_DOUBLE_EQ(dev.procw, 47.5);
    EXPECT_DOUBLE_EQ(dev.tew, 28.5);
}

// What the device reports of its own interface describes the device: the
// PC side's settings stay as they were.
TEST_F(Decoding, InterfaceRegistersGoToTheDeviceStateNotThePcSide) {
    const TLinkSettings before = ls;
    EXPECT_EQ(decode(3, 0x0800, 4, {0x00, 0x07, 0x00, 0x03, 0x00, 0x02, 0x00, 0x02}), rc::ok);
    EXPECT_EQ(dev.reported_sysnum, 7);
    EXPECT_EQ(dev.reported_scor, 3);
    EXPECT_EQ(dev.reported_parity, 2);
    EXPECT_EQ(dev.reported_stopbit, 2);
    EXPECT_EQ(ls.sysnum, before.sysnum);
    EXPECT_EQ(ls.baud, before.baud);
    EXPECT_EQ(ls.parity, before.parity);
    EXPECT_EQ(ls.stopbit, before.stopbit);
}

struct ReportedAddress {
    uint16_t start;
    uint16_t count;
    std::vector<uint8_t> data;
    uint8_t result;
    std::optional<uint8_t> reported;  // the device's address afterwards; none before
};

// The whole register is checked, not its low byte: 0x0105 is 261 and is refused. 0xF7 and 0xF8 are
// 247 and 248, either side of the upper limit. In the read from 0x07FF the address register is the
// second of three, so it has to be found by its number and not by its place in the reply.
TEST_F(Decoding, AnAddressRegisterOutside1To247FailsAsAWrongAddressAndDecodesNothing) {
    const ReportedAddress rows[] = {
        {0x0800, 1, {0x00, 0x00}, rc::wrong_address, {}},
        {0x0800, 1, {0x00, 0xF8}, rc::wrong_address, {}},
        {0x0800, 1, {0x01, 0x05}, rc::wrong_address, {}},  // the low byte alone would be 5
        {0x0800, 1, {0x00, 0x01}, rc::ok, 1},
        {0x0800, 1, {0x00, 0xF7}, rc::ok, 247},
        {0x07FF, 3, {0x00, 0x00, 0x00, 0x00, 0x00, 0x06}, rc::wrong_address, {}},  // inside a longer read
        {0x0801, 1, {0x00, 0x00}, rc::ok, {}},  // speed 0: no address in the reply
    };
    for (const auto& row : rows) {
        // Without the reset, an address accepted in one row would still be there in the next and
        // hide that nothing was decoded.
        dev.reported_sysnum.reset();
        EXPECT_EQ(decode(3, row.start, row.count, row.data), row.result) << row.start << " " << int{row.data[1]};
        EXPECT_EQ(dev.reported_sysnum, row.reported) << row.start << " " << int{row.data[1]};
        EXPECT_EQ(ls.sysnum, 5) << "the PC side's address stays";
    }
    EXPECT_EQ(dev.reported_scor, 0);  // the last row's speed register was decoded
}

// illegal_address does not mean that dev is unchanged. last_value and text are still filled from
// the reply, and in the second read 0x0A07 is stored although 0x0A08 after it has no meaning.
TEST_F(Decoding, RegisterWithoutMeaningIsAnIllegalAddressAndTheOthersAreDecoded) {
    const uint8_t step_before = dev.step;
    EXPECT_EQ(decode(4, 0x0020, 1, {0x12, 0x34}), rc::illegal_address);
    EXPECT_EQ(dev.step, step_before);
    EXPECT_EQ(dev.last_value, 0x1234);
    EXPECT_EQ(dev.text, "\x12\x34");
    EXPECT_EQ(decode(3, 0x0A07, 2, {0x00, 0x03, 0x00, 0x04}), rc::illegal_address);
    EXPECT_EQ(dev.proc_dopusk, 3);
}

TEST_F(Decoding, CoilsAndSwitches) {
    EXPECT_EQ(decode(1, 0, 8, {0x21}), rc::ok);
    // Listed from bit 0 upwards: 0x21 has bits 0 and 5 set, which are key_K1 and led_P.
    const uint8_t coils[] = {dev.key_K1, dev.key_K2, dev.led_I, dev.led_K2, dev.led_K1, dev.led_P, dev.led_I_blink, dev.led_P_blink};
    EXPECT_EQ(std::vector<uint8_t>(coils, coils + 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 1, 0, 0}));
    // Switch bits are inverted, unlike coils: 0x0E has bit 0 clear and bits 1 to 3 set, and only
    // sw_PR reads as 1.
    EXPECT_EQ(decode(2, 0, 4, {0x0E}), rc::ok);
    const uint8_t sw[] = {dev.sw_PR, dev.sw_ST, dev.sw_BL, dev.sw_Z};
    EXPECT_EQ(std::vector<uint8_t>(sw, sw + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(Decoding, NameTextIsTheRepliedLetters) {
    EXPECT_EQ(decode(4, 0x0200, 3, {'A', 'B', 'C', 'D', 'E', 'F'}), rc::ok);
    EXPECT_EQ(dev.text, "ABCDEF");
}

// A reply whose byte count is not what the request asked for decodes nothing:
// its values would come from the CRC and the bytes beyond it.
TEST_F(Decoding, ByteCountOtherThanAskedIsAFailedCheckAndChangesNothing) {
    struct Case {
        const char* what;
        uint8_t function;
        uint16_t start, count;
        std::vector<uint8_t> data;
        int byte_count;
    };
    // 24 bytes, where a read of 13 registers calls for 26.
    const std::vector<uint8_t> twelve_registers(24, 0x11);
    const Case cases[] = {
        {"12 registers to a 13-register read", 4, 0x0010, 13, twelve_registers, -1},
        {"name with four letters of six", 4, 0x0200, 3, {'A', 'B', 'C', 'D'}, -1},
        {"one register more than asked", 3, 0x0A00, 1, {0, 7, 0, 8}, -1},
        {"count says 2, four bytes came", 3, 0x0A00, 2, {0, 7, 0, 8}, 2},
        {"count says 4, two bytes came", 3, 0x0A00, 2, {0, 7}, 4},
        {"empty coil reply", 1, 0, 8, {}, -1},
        {"two input bytes", 2, 0, 4, {0x0E, 0}, -1},
    };
    const TDeviceState fresh{};
    for (const Case& c : cases) {
        dev = fresh;
        // A marker text shows both a replaced and a cleared text, which an empty one would not.
        dev.text = "before";
        EXPECT_EQ(decode(c.function, c.start, c.count, c.data, c.byte_count), rc::wrong_echo) << c.what;
        EXPECT_EQ(dev.text, "before") << c.what;
        EXPECT_EQ(dev.step, fresh.step) << c.what;
        EXPECT_EQ(dev.res, fresh.res) << c.what;
        // Decoding 0x0E from the row with two input bytes would set sw_PR to 1, so the zero proves
        // that it was left alone.
        EXPECT_EQ(dev.key_K1 | dev.sw_PR, 0) << c.what;
    }
}

TEST_F(Decoding, LyingByteCountIsRefused) {
    EXPECT_EQ(decode(4, 0x0200, 3, {'A', 'B', 'C', 'D', 'E', 'F'}, 255), rc::wrong_echo);
    // Far more registers than the buffer holds.
    EXPECT_EQ(decode(4, 0x0200, 60, {'A', 'B'}), rc::wrong_echo);
}
