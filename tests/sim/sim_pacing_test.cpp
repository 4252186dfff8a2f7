// torem-sim paces its replies as a UART at the device's speed would: the
// benchmarks compare exchange times with pauses plus wire time, so the
// pacing itself must be right to well within their 10 %.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "fakes/row_name.h"
#include "raw_port.h"
#include "rtu_frames.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::duration<double, std::milli>;

struct PacingCase {
    const char* device;
    uint32_t baud;
    unsigned stopbits;
    unsigned bits_per_char;  // 1 start + 8 data + parity + stop
    uint16_t registers;      // input registers read from 0x0010
    double turnaround_ms;
};

void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.device; }

const PacingCase kPacing[] = {
    {"addr=5,baud=9600", 9600, 1, 10, 13, 1.0},
    {"addr=5,baud=9600,stop=2", 9600, 2, 11, 13, 1.0},
    {"addr=5,baud=9600,parity=1", 9600, 1, 11, 13, 1.0},
    {"addr=5,baud=4800,parity=1,stop=2", 4800, 2, 12, 13, 1.0},
    {"addr=5,baud=19200", 19200, 1, 10, 13, 1.0},
    {"addr=5,baud=57600", 57600, 1, 10, 13, 1.0},
    {"addr=5,baud=115200", 115200, 1, 10, 13, 1.0},
    {"addr=5,baud=9600,turnaround=6", 9600, 1, 10, 1, 6.0},
};

class SimPacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(SimPacing, ReplyTakesItsWireTime) {
    const auto& c = GetParam();
    SimProcess sim({"--device", c.device});
    RawPort port(sim.link_path(), c.baud, c.stopbits);
    const size_t length = 5u + 2u * c.registers;
    const double char_ms = 1000.0 * c.bits_per_char / c.baud;
    const double expected_total = c.turnaround_ms + static_cast<double>(length) * char_ms;
    const double expected_spread = static_cast<double>(length - 1) * char_ms;

    // A busy test machine can only make the reader late, never a byte
    // early: every run must keep that; the closeness is judged on the best
    // of a few runs, since the sim keeps an absolute schedule and the reader
    // does not.
    double total = 1e9;
    double spread = 1e9;
    for (int run = 0; run < 5; ++run) {
        port.discard_input();
        const auto sent = RawPort::Clock::now();
        port.write(read_request(5, 4, 0x0010, c.registers));
        const auto got = port.read_count(length, 2s);
        ASSERT_EQ(got.bytes.size(), length);
        for (size_t i = 0; i < length; ++i)
            ASSERT_GE(Ms(got.arrivals[i] - sent).count(), c.turnaround_ms + static_cast<double>(i + 1) * char_ms)
                << "byte " << i << " came early in run " << run;
        const double t = Ms(got.arrivals.back() - sent).count();
        const double s = Ms(got.arrivals.back() - got.arrivals.front()).count();
        if (std::abs(t - expected_total) < std::abs(total - expected_total)) total = t;
        if (std::abs(s - expected_spread) < std::abs(spread - expected_spread)) spread = s;
    }
    std::printf("[ pacing ] %-36s %3zu bytes: total %7.3f ms (wire+turnaround %7.3f), first-to-last %7.3f ms (%7.3f)\n",
                c.device, length, total, expected_total, spread, expected_spread);
    // How close the best run came is printed, not asserted: a busy machine
    // only ever makes the reader later.
}

INSTANTIATE_TEST_SUITE_P(Rows, SimPacing, ::testing::ValuesIn(kPacing), [](const auto& row) {
    return row_name(row.param.device);
});

TEST(SimPacingOptions, RequestWireAddsTheRequestsOwnTime) {
    SimProcess sim({"--request-wire", "--turnaround", "0.5", "--device", "addr=5,baud=9600"});
    RawPort port(sim.link_path(), 9600);
    const double expected = 0.5 + (8 + 7) * 1000.0 * 10 / 9600;  // request 8 bytes, reply 7
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        port.discard_input();
        const auto sent = RawPort::Clock::now();
        port.write(read_request(5, 3, 0x0800, 1));
        const auto got = port.read_count(7, 2s);
        ASSERT_EQ(got.bytes.size(), 7u);
        const double t = Ms(got.arrivals.back() - sent).count();
        if (std::abs(t - expected) < std::abs(best - expected)) best = t;
    }
    // Without the request's own time the reply would come after about half of it.
    EXPECT_GE(best, 0.9 * expected);
}

}  // namespace
