// The core over a real pty against torem-sim on a bad line: an adapter that
// echoes, stray bytes, late replies, odd replies. What goes out on the wire
// must be exactly what goes out on a good line.
#include <gtest/gtest.h>

#include <optional>

#include <algorithm>

#include "core_on_line.h"
#include "fakes/row_name.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "sim_process.h"

namespace {

// A base of its own, listed ahead of CoreOnLine in BadLine: bases are constructed in the order
// listed, so the emulator can already give its link path when CoreOnLine's constructor takes it.
// Destruction runs in reverse, so the core goes before the emulator.
struct SimFirst {
    SimProcess sim;
    explicit SimFirst(const std::vector<std::string>& args) : sim(args) {}
};

struct BadLine : SimFirst, CoreOnLine {
    explicit BadLine(const std::vector<std::string>& args) : SimFirst(args), CoreOnLine(sim.link_path()) {}

    // The frames the device heard, without their time stamps.
    std::vector<std::string> heard() const {
        std::vector<std::string> frames;
        for (const auto& line : sim.log_lines()) {
            // Replies carry another mark and drop out. Cutting at at + 1 removes the time stamp
            // and the leading space, so a kept frame starts with "in  05 ..." and the logs of two
            // runs can be compared as equal.
            const auto at = line.find(" in  ");
            if (at != std::string::npos) frames.push_back(line.substr(at + 1));
        }
        return frames;
    }
};

// Everything the activation and the main window's full query ask of a device.
std::vector<uint8_t> full_query(ModbusMaster& m) {
    // One result code per step, nine in all, which the echo test counts on. The register reads and
    // the writes leave their reply in the master's exchange state, so each check_answer call must
    // come before the next request. read_address and the block reads return their code themselves.
    std::vector<uint8_t> results;
    results.push_back(m.read_address(m.settings().sysnum));
    m.read_registers(m.settings().sysnum, fn::read_inputs, 0, 4);
    results.push_back(m.check_answer_inputs());
    m.read_registers(m.settings().sysnum, fn::read_input_regs, reg::display, 5);
    results.push_back(m.check_answer_input_regs(reg::display, 5));
    m.read_registers(m.settings().sysnum, fn::read_coils, 0, 8);
    results.push_back(m.check_answer_coils());
    results.push_back(m.read_setting_block(m.settings().sysnum));
    results.push_back(m.read_measurement_block(m.settings().sysnum));
    m.read_registers(m.settings().sysnum, fn::read_input_regs, reg::name, 3);
    results.push_back(m.check_answer_input_regs(reg::name, 3));
    m.write_register(m.settings().sysnum, reg::light, 2);
    results.push_back(m.check_answer_write(reg::light, 1));
    const uint16_t cal[2] = {0x0001, 0x2345};
    m.write_registers(m.settings().sysnum, reg::cal0, 2, cal);
    results.push_back(m.check_answer_write(reg::cal0, 2));
    return results;
}

struct SpeedRow {
    const char* baud;
    unsigned code;
};

class EchoOverSim : public ::testing::TestWithParam<SpeedRow> {};

TEST_P(EchoOverSim, AFullQueryReadsTheDeviceAndPutsTheSameBytesOnTheWire) {
    const SpeedRow& row = GetParam();
    const std::string device = std::string("addr=5,baud=") + row.baud;
    BadLine plain({"--device", device});
    BadLine echoed({"--echo", "--device", device});
    for (BadLine* t : {&plain, &echoed}) {
        t->ls.baud = static_cast<uint32_t>(std::stoul(row.baud));
        t->ls.baud = speed_array[static_cast<uint8_t>(row.code)];
        // The code must agree with the emulator's baud option: 2 goes with 9600, 6 with 115200.
        t->link.set_speed(row.code);
    }

    EXPECT_EQ(full_query(plain.master), std::vector<uint8_t>(9, rc::ok));
    EXPECT_EQ(full_query(echoed.master), std::vector<uint8_t>(9, rc::ok));
    EXPECT_EQ(echoed.ls.sysnum, 5);
    EXPECT_EQ(echoed.dev.kol_step, 10);
    EXPECT_EQ(echoed.dev.text, plain.dev.text);
    // The logs are compared before the read below, which adds a tenth frame to the echoed one. The
    // count of nine then catches a repeated request that both runs would share.
    EXPECT_EQ(echoed.heard(), plain.heard());
    EXPECT_EQ(plain.heard().size(), 9u);
    EXPECT_EQ(echoed.master.read_setting_block(echoed.master.settings().sysnum), rc::ok);  // the writes took
    EXPECT_EQ(echoed.dev.light, 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, EchoOverSim, ::testing::Values(SpeedRow{"9600", 2}, SpeedRow{"115200", 6}),
                         [](const auto& row) { return std::string("baud") + row.param.baud; });

TEST(EchoOverSim, WithoutADeviceItIsNoAnswerAndNothingGoesToAddressZero) {
    BadLine t({"--echo", "--device", "addr=5,silent"});
    t.link.set_speed(2);
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::no_answer);
    // The later requests take their address from the settings, so a failed read that overwrote
    // sysnum would send them elsewhere. The log must hold three frames, one per request; rfind
    // with position 0 matches at the start of the frame and nowhere else.
    EXPECT_EQ(t.ls.sysnum, 5);
    EXPECT_EQ(t.master.read_setting_block(t.master.settings().sysnum), rc::no_answer);
    t.master.write_register(t.master.settings().sysnum, reg::light, 2);
    EXPECT_EQ(t.master.check_answer_write(reg::light, 1), rc::no_answer);
    const auto frames = t.heard();
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& f : frames) EXPECT_EQ(f.rfind("in  05 ", 0), 0u) << f;
}

// Status and result are separate verdicts: link_status() tells how the reception went,
// read_address what the reply meant. stray=3 expects status 1 with rc::ok, while exception=2
// expects status 0 with rc::illegal_address.
struct ReplyRow {
    std::vector<std::string> device;
    unsigned speed_code;
    uint8_t status;
    uint8_t result;
    std::optional<uint8_t> reported;  // the address the device's register reported, when decoded
};

class RepliesOverSim : public ::testing::TestWithParam<ReplyRow> {};

TEST_P(RepliesOverSim, ReadTheAddressRegister) {
    const ReplyRow& row = GetParam();
    BadLine t(row.device);
    t.ls.baud = speed_array[row.speed_code];
    t.link.set_speed(row.speed_code);
    EXPECT_EQ(t.master.read_address(5), row.result);
    EXPECT_EQ(t.link.link_status(), row.status);
    EXPECT_EQ(t.dev.reported_sysnum, row.reported);
    EXPECT_EQ(t.ls.sysnum, 5) << "the PC side's address stays";
}

// The report_addr rows stand around the upper limit and at zero: 0 and 248 are refused, 247 is
// accepted. 261 is 256 + 5, so a check of the low byte alone would see 5 and let it pass.
INSTANTIATE_TEST_SUITE_P(
    Rows, RepliesOverSim,
    ::testing::Values(
        // Stray bytes ahead of the reply: up to three in the first attempt.
        ReplyRow{{"--device", "addr=5"}, 2, 0, rc::ok, 5},
        ReplyRow{{"--device", "addr=5,stray=1"}, 2, 0, rc::ok, 5},
        ReplyRow{{"--device", "addr=5,stray=2"}, 2, 0, rc::ok, 5},
        ReplyRow{{"--device", "addr=5,stray=3"}, 2, 1, rc::ok, 5},
        ReplyRow{{"--device", "addr=5,stray=5"}, 2, 1, rc::ok, 5},
        // An exception reply with code 0 is no success.
        ReplyRow{{"--device", "addr=5,exception=0"}, 2, 0, rc::wrong_function, std::nullopt},
        ReplyRow{{"--device", "addr=5,exception=2"}, 2, 0, rc::illegal_address, std::nullopt},
        // The address register must hold a device address.
        ReplyRow{{"--device", "addr=5,report_addr=0"}, 2, 0, rc::wrong_address, std::nullopt},
        ReplyRow{{"--device", "addr=5,report_addr=248"}, 2, 0, rc::wrong_address, std::nullopt},
        ReplyRow{{"--device", "addr=5,report_addr=261"}, 2, 0, rc::wrong_address, std::nullopt},
        ReplyRow{{"--device", "addr=5,report_addr=247"}, 2, 0, rc::ok, 247}),
    [](const auto& row) {
        // The framework wants unique names of letters, digits and underscores. "--device
        // addr=5,stray=1 " becomes device_addr_5_stray_1, so rows that differ in punctuation alone
        // would clash.
        std::string name;
        for (const auto& a : row.param.device) name += a + " ";
        return row_name(name);
    });

}  // namespace
