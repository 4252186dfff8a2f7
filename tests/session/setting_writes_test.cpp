// The settings the tool writes: the frames whole, the ranges, and what the
// device state keeps.
#include "protocol/result_codes.h"
#include "session/activation.h"
#include "session/setting_writes.h"
#include "session_line.h"

namespace {

struct SettingWrites : SessionLine {
    // The device address and the speed given here come back in the expectations: calls go to
    // address 5 and wire entries start with "9600: ".
    SettingWrites() : SessionLine({"addr=5,baud=9600"}) { set_up_port(core); }
    // The expected frame is built by write_request itself, so the tests settle which address,
    // register and value go out, not how a frame is encoded.
    std::string written(uint8_t address, uint16_t start, uint16_t value) {
        return "9600: " + hex_text(write_request(address, start, {value}));
    }
};

TEST_F(SettingWrites, EachWriteIsOneFrameToTheAddressGivenAndSticksInTheDevice) {
    EXPECT_EQ(write_res(ex, 5, 12), rc::ok);
    EXPECT_EQ(write_light(ex, 5, 1), rc::ok);
    EXPECT_EQ(write_v_ind(ex, 5, 3), rc::ok);
    EXPECT_EQ(write_cal_enable(ex, 5, 1), rc::ok);
    // The entries stand in the order of the calls, not of the registers, so 0x0A05 comes before
    // 0x0A04. A frame sent twice would make the lists differ in length.
    EXPECT_EQ(wire, (std::vector<std::string>{written(5, 0x0A00, 12), written(5, 0x0A03, 1), written(5, 0x0A05, 3),
                                              written(5, 0x0A04, 1)}));
    EXPECT_EQ(core.dev.res, 12);
    EXPECT_EQ(line.device(0).state().holding.at(0x0A05), 3);
}

TEST_F(SettingWrites, ANewAddressIsAskedOfTheOldOneAndKeptAsTheDevicesOwn) {
    EXPECT_EQ(write_address(ex, 5, 17), rc::ok);
    // The frame still goes to address 5, where the device listens until it has taken the change;
    // 17 travels only as the value.
    EXPECT_EQ(wire, (std::vector<std::string>{written(5, 0x0800, 17)}));
    EXPECT_EQ(core.dev.reported_sysnum, 17);
    EXPECT_EQ(core.settings.sysnum, 5) << "the PC side follows only when its user says so";
}

TEST(SettingRanges, RefuseWhatTheDeviceCannotHold) {
    struct Row {
        bool (*in_range)(unsigned);
        unsigned value;
        bool ok;
    };
    // Values sit on both sides of an edge, so a limit off by one fails: res holds 5 to 20 and
    // v_ind 1 to 3, while light is tried at its upper edge, 2.
    const Row rows[] = {{res_in_range, 4, false}, {res_in_range, 5, true},   {res_in_range, 20, true},
                        {res_in_range, 21, false}, {light_in_range, 2, true}, {light_in_range, 3, false},
                        {v_ind_in_range, 0, false}, {v_ind_in_range, 1, true}, {v_ind_in_range, 3, true},
                        {v_ind_in_range, 4, false}};
    for (const Row& row : rows) EXPECT_EQ(row.in_range(row.value), row.ok) << row.value;
}

}  // namespace
