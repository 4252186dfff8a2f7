// The core over a real pty against torem-sim: the bytes on the wire and the
// timing of the exchange as the device sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core_on_line.h"
#include "protocol/probe.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "fakes/row_name.h"
#include "sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// The emulator comes up first, so its line exists when the core is wired to it.
struct SimLine {
    SimProcess sim;
    explicit SimLine(const std::string& device) : sim({"--device", device}) {}
};

struct CoreOverSim : SimLine, CoreOnLine {
    explicit CoreOverSim(const std::string& device) : SimLine(device), CoreOnLine(sim.link_path()) {}
};

}  // namespace

TEST(CoreOverSim, AddressReadGoesOutExactlyAndDecodes) {
    CoreOverSim t("addr=5,baud=9600");
    t.link.set_speed(2);
    ASSERT_EQ(t.link.last_init_result(), 0);
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok);
    // The emulator is a separate process and its log line may come later than the reply, hence the
    // wait. The request is address 05, function 03, register 0x0800, count 1 and the CRC, low byte
    // first. The reply's 7 bytes are three of header, two for the one register and two of CRC.
    EXPECT_TRUE(t.sim.wait_for_log("in  05 03 08 00 00 01 87 EE"));
    EXPECT_EQ(t.received(), (std::vector<uint8_t>{0x05, 0x03, 0x02, 0x00, 0x05, 0x89, 0x87}));
    EXPECT_EQ(t.ex.rx_count, 7);
    EXPECT_EQ(t.master.read_setting_block(t.master.settings().sysnum), rc::ok);
    EXPECT_EQ(t.dev.kol_step, 10);
    EXPECT_EQ(t.master.read_measurement_block(t.master.settings().sysnum), rc::ok);
    EXPECT_FLOAT_EQ(as_single(t.dev.izmproc), 47.5f);
}

TEST(CoreOverSim, SilentDeviceAt9600IsGivenUpAfterSixReadsAnd108Ms) {
    CoreOverSim t("addr=5,baud=9600,silent");
    t.link.set_speed(2);
    t.master.build_read_request(t.master.settings().sysnum, fn::read_holding, reg::address, 1);
    t.link.send_packet(t.ex.tx, t.ex.tx_len);
    // Forgets the reads made up to here, so that the list holds what receive_packet asks for. With
    // nothing arriving it gives up after six one-byte reads though 7 bytes are expected; 108 ms
    // over six reads is 18 ms each. The time has just a lower bound, because a busy host can
    // stretch it.
    t.port.read_sizes.clear();
    const auto start = Clock::now();
    t.link.receive_packet(t.ex.rx, t.ex.rx_count, 7);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_EQ(t.port.read_sizes, std::vector<size_t>(6, 1));
    EXPECT_EQ(t.link.link_status(), 2);
    EXPECT_GE(took, 108.0);
    EXPECT_EQ(t.master.check_answer_holding(reg::address, 1), rc::no_answer);
}

TEST(CoreOverSim, ScanFindsTheDeviceThatAnswersOnlyAt19200) {
    CoreOverSim t("addr=5,baud=19200");
    EXPECT_EQ(scan_speeds(t.master, 5), 3);
    LineSettings line;
    // Asks the port itself: the scan leaves it at 19200, the speed found, while the settings still
    // say 9600.
    ASSERT_EQ(t.real_port.get_line(line), 0);
    EXPECT_EQ(line.baud, 19200u);
    // One probe at each of 4800 and 9600, unheard; the one at 19200 answered; nothing faster.
    const auto log = t.sim.log_lines();
    // The request has the same bytes at each speed, so this counts the whole scan; a retry, or a
    // probe at a faster speed, would raise it above 3.
    const auto requests = std::count_if(log.begin(), log.end(), [](const std::string& l) {
        return l.find(" in  05 03 08 00 00 01 87 EE") != std::string::npos;
    });
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(t.ls.baud, 9600u);  // the caller decides what to adopt
}

struct FaultCase {
    const char* device;
    uint8_t status;
    uint8_t result;
};

class CoreOverSimFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CoreOverSimFaults, ReplyEndsInItsResultCode) {
    const FaultCase& c = GetParam();
    CoreOverSim t(c.device);
    t.link.set_speed(2);
    t.master.read_registers(t.master.settings().sysnum, fn::read_holding, reg::address, 1);
    EXPECT_EQ(t.link.link_status(), c.status) << c.device;
    EXPECT_EQ(t.master.check_answer_holding(reg::address, 1), c.result) << c.device;
}

// In stray=3:0x05 the stray bytes equal the device's address, so the frame is taken to start too
// early and the byte after it is not function 03: wrong_function with status 0. In the last row
// the device listens at 19200 while the core talks at 9600, which ends as silence, status 2.
INSTANTIATE_TEST_SUITE_P(Rows, CoreOverSimFaults,
                         ::testing::Values(FaultCase{"addr=5,stray=1", 0, rc::ok}, FaultCase{"addr=5,stray=3", 1, rc::ok},
                                           FaultCase{"addr=5,stray=3:0x05", 0, rc::wrong_function},
                                           FaultCase{"addr=5,bad_crc", 0, rc::crc_error},
                                           FaultCase{"addr=5,exception=4", 0, rc::device_error},
                                           // the hunt meets 05 inside the other address's frame
                                           FaultCase{"addr=5,reply_addr=6", 1, rc::wrong_function},
                                           FaultCase{"addr=5,baud=19200", 2, rc::no_answer}),
                         [](const auto& row) { return row_name(row.param.device); });

TEST(CoreOverSim, WrongCrcIsReportedWithTheBytesReceived) {
    CoreOverSim t("addr=5,bad_crc");
    t.link.set_speed(2);
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::crc_error);
    const std::string dump = packet_dump(rc::crc_error, t.ex);
    // The expected text stops before the two CRC bytes, so the test does not depend on how the
    // emulator spoils them. The count of 7 shows that a refused frame stays in the buffer for the
    // dump.
    EXPECT_EQ(dump.rfind(" неверная контрольная сумма  принято: 05 03 02 00 05 ", 0), 0u) << dump;
    EXPECT_EQ(t.ex.rx_count, 7);
}

TEST(CoreOverSim, WriteSticksAndTheAddressMovesAfterTheReply) {
    CoreOverSim t("addr=5");
    t.link.set_speed(2);
    t.master.write_register(t.master.settings().sysnum, reg::light, 2);
    EXPECT_EQ(t.master.check_answer_write(reg::light, 1), rc::ok);
    // Reads the settings back, so that dev.light is compared with what the device now holds.
    EXPECT_EQ(t.master.read_setting_block(t.master.settings().sysnum), rc::ok);
    EXPECT_EQ(t.dev.light, 2);
    t.master.write_register(t.master.settings().sysnum, reg::address, 7);
    EXPECT_EQ(t.master.check_answer_write(reg::address, 1), rc::ok);  // answered from 5
    // The PC side moves once the reply from 5 has been checked; the next read takes its address
    // from these settings and has to find the device at 7.
    t.ls.sysnum = 7;
    EXPECT_EQ(t.master.read_address(t.master.settings().sysnum), rc::ok);
    EXPECT_EQ(t.ls.sysnum, 7);
}

TEST(CoreOverSim, ProbeGivesTheSearchOutcomes) {
    CoreOverSim t("addr=5,exception=10:once");
    // The exception comes once, so it is spent on this first probe. The second probe goes to an
    // address without a device, and probe_address reports that as rc::aborted, not rc::no_answer.
    EXPECT_EQ(probe_at_speed(t.master, 5, 9600, "COM1"), probe::answered_after_timeout);
    t.ls.sysnum = 9;  // nobody there
    EXPECT_EQ(probe_address(t.master, 9), rc::aborted);
}
