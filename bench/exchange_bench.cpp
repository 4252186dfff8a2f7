// Times real exchanges over a pty against torem-sim and prints each as a
// ratio to its budget: the pauses, sleeps and time-outs the exchange
// prescribes plus the time of the request's and reply's bytes on the wire.
// It measures; it asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core_on_line.h"
#include "link/speed_table.h"
#include "protocol/probe.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "sim_process.h"

namespace {

constexpr int kRuns = 30;
constexpr double kBitsPerByte = 10;  // start, 8 data, stop

double wire_ms(unsigned bytes, uint32_t baud) { return bytes * kBitsPerByte * 1000.0 / baud; }

struct Row {
    std::string operation;
    uint32_t baud;
    double median_ms;
    double budget_ms;
};

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double time_ms(const std::function<void()>& once) {
    const auto start = std::chrono::steady_clock::now();
    once();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<Row> measure_at(uint32_t baud) {
    // The emulator also waits out the request's own wire time, as a real line would.
    SimProcess sim({"--request-wire", "--device", "addr=5,baud=" + std::to_string(baud)});
    CoreOnLine core(sim.link_path());
    TLinkSettings& ls = core.ls;
    SerialLink& link = core.link;
    ModbusMaster& master = core.master;
    ls.baud = baud;
    ls.scor = speed_to_code(baud);
    link.set_speed(ls.scor);
    const SpeedRow& row = speed_row(ls.scor);

    std::vector<double> reads, probes;
    for (int i = 0; i < kRuns; ++i) {
        ls.sysnum = 5;
        reads.push_back(time_ms([&] {
            if (master.read_measurement_block() != rc::ok) std::fprintf(stderr, "measurement read failed\n");
        }));
        ls.sysnum = 9;  // no device there
        probes.push_back(time_ms([&] { probe_address(master, 9); }));
    }

    const unsigned expected = 2 * reg::measurement_block_count + 5;
    const double read_budget = ls.tout_before + ls.tout_after + double(row.byte_gap) * expected + ls.RIT +
                               wire_ms(8 + expected, baud);
    // Four single-byte reads run into their total time-out: three hunting
    // for the address byte, one more after them.
    const double probe_budget = ls.tout_before + ls.tout_after + 4.0 * (ls.RTTM + ls.RTTC) + wire_ms(8, baud);
    for (const std::string& m : core.rp.messages.shown) std::fprintf(stderr, "message: %s\n", m.c_str());
    return {{"read of 13 measurement registers", baud, median_of(reads), read_budget},
            {"probe of a silent address", baud, median_of(probes), probe_budget}};
}

}  // namespace

int main() {
    std::vector<Row> rows;
    for (uint32_t baud : {9600u, 115200u}) {
        auto r = measure_at(baud);
        rows.insert(rows.end(), r.begin(), r.end());
    }
    std::printf("%-34s %8s %12s %12s %7s\n", "operation", "bit/s", "median, ms", "budget, ms", "ratio");
    for (const Row& r : rows)
        std::printf("%-34s %8u %12.2f %12.2f %7.3f\n", r.operation.c_str(), r.baud, r.median_ms, r.budget_ms,
                    r.median_ms / r.budget_ms);
    std::printf("(median of %d runs each; budget = prescribed pauses and time-outs + bytes on the wire at 10 bits a byte)\n",
                kRuns);
    return 0;
}
