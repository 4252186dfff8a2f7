// libmodbus, a Modbus master that knows nothing of this project, talks to
// torem-sim over the pty: the sim speaks real Modbus RTU.
#include <modbus.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "sim_process.h"

namespace {

// Closes the port before freeing the context that holds it. unique_ptr does not call this for a
// null pointer.
struct ModbusDeleter {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Modbus = std::unique_ptr<modbus_t, ModbusDeleter>;

// Opens the port with 8 data bits, no parity and 1 stop bit. Returns an empty pointer on failure,
// so callers must test it before use.
Modbus connect_master(const std::string& path, int baud, int slave) {
    Modbus ctx(modbus_new_rtu(path.c_str(), baud, 'N', 8, 1));
    if (!ctx) return ctx;
    modbus_set_slave(ctx.get(), slave);
    // 0 s and 300000 us: a request that gets no answer fails after 0.3 s.
    modbus_set_response_timeout(ctx.get(), 0, 300000);
    if (modbus_connect(ctx.get()) != 0) ctx.reset();
    return ctx;
}

TEST(SimWithLibmodbus, ReadsAndWritesRegistersAndBits) {
    SimProcess sim({"--device", "addr=5,baud=9600", "--device", "addr=12,baud=9600,v_ind=1"});
    const auto master = connect_master(sim.link_path(), 9600, 5);
    ASSERT_TRUE(master) << modbus_strerror(errno);
    modbus_t* m = master.get();

    uint16_t regs[28] = {};
    ASSERT_EQ(modbus_read_registers(m, 0x0800, 4, regs), 4) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 5);
    EXPECT_EQ(regs[1], 2);  // speed code of 9600
    EXPECT_EQ(regs[2], 0);
    EXPECT_EQ(regs[3], 1);

    // 13 registers: one single, two floats, a 32-bit number, two floats again and two singles, or
    // 1 + 4 + 2 + 4 + 2. The same values come in several forms: 47.5 is 0x423E0000, sent as 0000
    // 3E42 in the first pair and 423E 0000 in the second, and as 475 in tenths.
    ASSERT_EQ(modbus_read_input_registers(m, 0x0010, 13, regs), 13) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 4);
    EXPECT_FLOAT_EQ(modbus_get_float_dcba(&regs[1]), 47.5f);  // least significant byte first
    EXPECT_FLOAT_EQ(modbus_get_float_dcba(&regs[3]), 28.5f);
    // High word first; the cast widens the word before the shift.
    EXPECT_EQ(static_cast<uint32_t>(regs[5]) << 16 | regs[6], 17700u);
    EXPECT_FLOAT_EQ(modbus_get_float_abcd(&regs[7]), 47.5f);  // high word first
    EXPECT_FLOAT_EQ(modbus_get_float_abcd(&regs[9]), 28.5f);
    EXPECT_EQ(regs[11], 475);
    EXPECT_EQ(regs[12], 285);

    const uint16_t settings[] = {15, 12, 11};
    ASSERT_EQ(modbus_write_registers(m, 0x0A00, 3, settings), 3) << modbus_strerror(errno);
    ASSERT_EQ(modbus_read_registers(m, 0x0A00, 8, regs), 8) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], 15);
    EXPECT_EQ(regs[1], 12);
    EXPECT_EQ(regs[2], 11);
    // 0x0A05 lies outside the three registers written, yet reads 3 here and 1 on the untouched
    // device 12.
    EXPECT_EQ(regs[5], 3);

    uint8_t bits[8] = {};
    ASSERT_EQ(modbus_read_bits(m, 0, 8, bits), 8) << modbus_strerror(errno);
    // libmodbus unpacks one bit per byte. The outer parentheses keep the macro from splitting its
    // arguments at the commas in the braces.
    EXPECT_EQ((std::vector<uint8_t>(bits, bits + 8)), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
    ASSERT_EQ(modbus_read_input_bits(m, 0, 4, bits), 4) << modbus_strerror(errno);
    EXPECT_EQ((std::vector<uint8_t>(bits, bits + 4)), (std::vector<uint8_t>{0, 1, 1, 1}));

    // Exceptions reach libmodbus as Modbus exceptions.
    EXPECT_EQ(modbus_read_input_registers(m, 0x0020, 1, regs), -1);
    // libmodbus returns -1 and leaves the exception in errno, so it is checked before the next
    // call can overwrite it.
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(modbus_write_bit(m, 0, 1), -1);
    EXPECT_EQ(errno, EMBXILFUN);

    // The second device on the line keeps its own registers.
    modbus_set_slave(m, 12);
    ASSERT_EQ(modbus_read_registers(m, 0x0A00, 8, regs), 8) << modbus_strerror(errno);
    // Still 6, although 15 was written to the same register of device 5.
    EXPECT_EQ(regs[0], 6);
    EXPECT_EQ(regs[5], 1);
}

// The write is answered at the old speed, and only then does the device move. The inner block
// closes the 9600 port before the line is opened again at 38400.
TEST(SimWithLibmodbus, FollowsItsNewSpeedAfterTheEcho) {
    SimProcess sim({"--device", "addr=5,baud=9600"});
    {
        const auto master = connect_master(sim.link_path(), 9600, 5);
        ASSERT_TRUE(master) << modbus_strerror(errno);
        const uint16_t code = 4;  // 38400
        EXPECT_EQ(modbus_write_registers(master.get(), 0x0801, 1, &code), 1) << modbus_strerror(errno);
        uint16_t reg = 0;
        // Fails by timeout, since the device no longer listens at 9600.
        EXPECT_EQ(modbus_read_registers(master.get(), 0x0801, 1, &reg), -1) << "still answers at 9600";
    }
    const auto master = connect_master(sim.link_path(), 38400, 5);
    ASSERT_TRUE(master) << modbus_strerror(errno);
    uint16_t reg = 0;
    ASSERT_EQ(modbus_read_registers(master.get(), 0x0801, 1, &reg), 1) << modbus_strerror(errno);
    EXPECT_EQ(reg, 4);
}

}  // namespace
