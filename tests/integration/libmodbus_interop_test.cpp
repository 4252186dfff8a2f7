// The core against a Modbus RTU device served by libmodbus, an implementation
// written elsewhere, across two bridged pseudo-terminals.
#include <gtest/gtest.h>
#include <modbus.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core_on_line.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "pty_bridge.h"

namespace {

// A libmodbus RTU server at address 5, 9600 8N1, on its own thread.
class LibmodbusDevice {
public:
    // Opens the serial path as an RTU server and maps its registers. The thread starts last,
    // because serve() uses ctx_ and map_ from its first pass on.
    explicit LibmodbusDevice(const std::string& path) {
        ctx_ = modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1);
        modbus_set_slave(ctx_, 5);
        // Holding 0x0800..0x0AFF, input registers 0x0010..0x021F, coils and inputs from 0.
        map_ = modbus_mapping_new_start_address(0, 8, 0, 4, 0x0800, 0x0300, 0x0010, 0x0210);
        if (modbus_connect(ctx_) != 0) ADD_FAILURE() << "libmodbus: " << modbus_strerror(errno);
        // In microseconds, so modbus_receive() gives up after 50 ms without a request and serve()
        // gets back to its stop_ check.
        modbus_set_indication_timeout(ctx_, 0, 50'000);
        thread_ = std::thread([this] { serve(); });
    }
    // The thread has to be joined before anything is released: until then serve() may still be
    // receiving on ctx_ or replying out of map_.
    ~LibmodbusDevice() {
        stop_ = true;
        thread_.join();
        modbus_close(ctx_);
        modbus_mapping_free(map_);
        modbus_free(ctx_);
    }
    // Takes the address as sent on the line and subtracts the start of the mapping, so 0x0A00 is
    // tab_registers[0x0200]. The address must lie within 0x0800..0x0AFF.
    uint16_t& holding(uint16_t address) { return map_->tab_registers[address - 0x0800]; }
    uint16_t& input(uint16_t address) { return map_->tab_input_registers[address - 0x0010]; }
    uint8_t& coil(int n) { return map_->tab_bits[n]; }
    uint8_t& discrete(int n) { return map_->tab_input_bits[n]; }

private:
    void serve() {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop_) {
            int n = modbus_receive(ctx_, query);
            // modbus_receive() gives -1 on a time-out or a bad frame and 0 for a request to
            // another address; neither may be answered.
            if (n > 0) modbus_reply(ctx_, query, n, map_);
        }
    }
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Members are built in this order and destroyed in reverse: the bridge must exist before either
// end opens its path, and must outlive both.
struct LibmodbusInterop : ::testing::Test {
    PtyBridge line;
    LibmodbusDevice device{line.path_a()};
    CoreOnLine core{line.path_b()};
    TLinkSettings& ls = core.ls;
    TDeviceState& dev = core.dev;
    SerialLink& link = core.link;
    ModbusMaster& master = core.master;

    void SetUp() override {
        link.set_speed(2);
        ASSERT_EQ(link.last_init_result(), 0);
    }
};

}  // namespace

TEST_F(LibmodbusInterop, ReadsTheSettingBlockAndAddress) {
    // One value for each register from 0x0A00 up. 300 is 0x012C, with both bytes in use, so
    // swapped bytes would show in sum_res.
    const uint16_t settings[] = {6, 10, 9, 1, 1, 2, 300, 5};
    for (uint16_t i = 0; i < 8; ++i) device.holding(static_cast<uint16_t>(0x0A00 + i)) = settings[i];
    device.holding(0x0800) = 5;
    EXPECT_EQ(master.read_setting_block(master.settings().sysnum), rc::ok);
    EXPECT_EQ(dev.res, 6);
    EXPECT_EQ(dev.kol_step, 10);
    EXPECT_EQ(dev.por_step, 9);
    EXPECT_EQ(dev.v_ind, 2);
    EXPECT_EQ(dev.sum_res, 300);
    EXPECT_EQ(master.read_address(master.settings().sysnum), rc::ok);
    EXPECT_EQ(ls.sysnum, 5);
}

TEST_F(LibmodbusInterop, ReadsMeasurementsCoilsAndSwitches) {
    // 47.5 is 0x423E0000 as a single, so register 0x0011 gets 0x0000 and 0x0012 gets 0x3E42: the
    // bytes 00 00 3E 42 on the line.
    const float percent = 47.5f;
    uint32_t bits;
    std::memcpy(&bits, &percent, 4);
    // Little-endian single: low word first, each word low byte first.
    device.input(0x0011) = static_cast<uint16_t>((bits & 0xFF) << 8 | ((bits >> 8) & 0xFF));
    device.input(0x0012) = static_cast<uint16_t>(((bits >> 16) & 0xFF) << 8 | (bits >> 24));
    device.input(0x0010) = 4;
    // Unlike the single, this count goes high word first: 0x0001 and 0x86A0 make 0x000186A0, which
    // is 100000.
    device.input(0x0015) = 0x0001;
    device.input(0x0016) = 0x86A0;
    // Tenths of a percent: 475 is read as 47.5 in procw.
    device.input(0x001B) = 475;
    EXPECT_EQ(master.read_measurement_block(master.settings().sysnum), rc::ok);
    EXPECT_EQ(dev.step, 4);
    EXPECT_FLOAT_EQ(as_single(dev.izmproc), percent);
    EXPECT_EQ(dev.izm_imp, 100000u);
    EXPECT_DOUBLE_EQ(dev.procw, 47.5);

    // Coils 0 and 5 are set and the others stay 0, so a shifted bit order would fail one of the
    // three checks.
    device.coil(0) = 1;
    device.coil(5) = 1;
    master.read_registers(master.settings().sysnum, fn::read_coils, 0, 8);
    EXPECT_EQ(master.check_answer_coils(), rc::ok);
    EXPECT_EQ(dev.key_K1, 1);
    EXPECT_EQ(dev.led_P, 1);
    EXPECT_EQ(dev.led_K1, 0);

    device.discrete(0) = 0;  // a switch that is on reads as 0
    device.discrete(1) = 1;
    master.read_registers(master.settings().sysnum, fn::read_inputs, 0, 4);
    EXPECT_EQ(master.check_answer_inputs(), rc::ok);
    EXPECT_EQ(dev.sw_PR, 1);
    EXPECT_EQ(dev.sw_ST, 0);
}

TEST_F(LibmodbusInterop, WritesStickAndEchoesAreAccepted) {
    master.write_register(master.settings().sysnum, reg::light, 2);
    EXPECT_EQ(master.check_answer_write(reg::light, 1), rc::ok);
    EXPECT_EQ(device.holding(reg::light), 2);
    const uint16_t cal[] = {0x0001, 0x86A0};
    master.write_registers(master.settings().sysnum, reg::cal0, 2, cal);
    EXPECT_EQ(master.check_answer_write(reg::cal0, 2), rc::ok);
    // The write's answer carries only start and count. Reading the pair back shows that the server
    // stored both words in the order the core expects.
    master.read_registers(master.settings().sysnum, fn::read_holding, reg::cal0, 2);
    EXPECT_EQ(master.check_answer_holding(reg::cal0, 2), rc::ok);
    EXPECT_EQ(dev.cal0, 100000u);
}

TEST_F(LibmodbusInterop, ExceptionFromTheServerPassesThrough) {
    // Outside libmodbus's mapping: it answers with exception 2.
    master.read_registers(master.settings().sysnum, fn::read_holding, 0x0100, 1);
    EXPECT_EQ(master.check_answer_holding(0x0100, 1), rc::illegal_address);
}
