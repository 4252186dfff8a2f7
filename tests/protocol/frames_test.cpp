/*
 * Checks the request frames byte by byte as the master leaves them in the transmit buffer, along
 * with the CRC and the reply length each request expects. The build tests only fill the buffer;
 * the length test runs whole exchanges on the fake port.
 */
#include <gtest/gtest.h>

#include "fakes/core_fixture.h"

using Frames = CoreFixture;

namespace {
// The frame starts at index 1, and tx_len includes the two CRC bytes.
std::vector<uint8_t> frame(const TExchange& ex) { return {ex.tx.begin() + 1, ex.tx.begin() + 1 + ex.tx_len}; }
}  // namespace

// With no bytes the result is the CRC's starting value, 0xFFFF.
TEST(Crc16Modbus, KnownVectors) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16_modbus(check, sizeof check), 0x4B37);
    EXPECT_EQ(crc16_modbus(check, 0), 0xFFFF);
}

// The CRC goes out low byte first: 0xEE87 is sent as 87 EE.
TEST_F(Frames, ReadRequestOfTheAddressRegister) {
    master.build_read_request(master.settings().sysnum, 3, 0x0800, 1);
    EXPECT_EQ(frame(ex), (std::vector<uint8_t>{0x05, 0x03, 0x08, 0x00, 0x00, 0x01, 0x87, 0xEE}));
    EXPECT_EQ(ex.last_crc, 0xEE87);
}

TEST_F(Frames, WriteOfOneRegister) {
    ls.sysnum = 1;
    const uint16_t one = 1;
    master.build_write_request(master.settings().sysnum, 0x0A04, 1, &one);
    EXPECT_EQ(frame(ex), (std::vector<uint8_t>{0x01, 0x10, 0x0A, 0x04, 0x00, 0x01, 0x02, 0x00, 0x01, 0xCC, 0x14}));
    EXPECT_EQ(ex.tx_len, 11);
}

TEST_F(Frames, WriteOfTwoRegistersHighByteFirst) {
    const uint16_t values[] = {0x0001, 0x86A0};
    master.build_write_request(master.settings().sysnum, 0x0900, 2, values);
    EXPECT_EQ(ex.tx_len, 13);
    EXPECT_EQ(frame(ex), with_crc({0x05, 0x10, 0x09, 0x00, 0x00, 0x02, 0x04, 0x00, 0x01, 0x86, 0xA0}));
}

TEST_F(Frames, OversizedWriteStaysInsideTheBuffer) {
    std::vector<uint16_t> values(100, 0xFFFF);
    master.build_write_request(master.settings().sysnum, 0x0A00, 100, values.data());
    EXPECT_LE(ex.tx_len + 2u, kBufferSize - 1);
    // tx[7] is the byte count, so n is the number of registers that really went in. The CRC must
    // cover this shortened frame: 7 header bytes and 2 * n data bytes.
    const uint8_t n = ex.tx[7] / 2;
    EXPECT_EQ(frame(ex), with_crc(std::vector<uint8_t>(ex.tx.begin() + 1, ex.tx.begin() + 8 + 2 * n)));
}

// Reads expect 5 + 2 * count bytes, for coils too: 8 coils give 21. A write expects 8.
TEST_F(Frames, ExpectedLengthsOfRequests) {
    open_at_speed_code(2);
    const struct {
        uint8_t function;
        uint16_t count;
        uint8_t expected;
    } rows[] = {{4, 13, 31}, {1, 8, 21}, {3, 1, 7}, {3, 28, 61}};
    for (auto r : rows) {
        port.silent();
        master.read_registers(master.settings().sysnum, r.function, 0, r.count);
        EXPECT_EQ(ex.expected_len, r.expected) << int(r.function) << "/" << r.count;
    }
    port.silent();
    master.write_register(master.settings().sysnum, 0x0A03, 2);
    EXPECT_EQ(ex.expected_len, 8);
}
