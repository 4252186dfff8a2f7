// Times real exchanges over a pty against torem-sim and prints each as a
// ratio to its budget: the pauses, sleeps and time-outs the exchange
// prescribes plus the time of the request's and reply's bytes on the wire.
// It measures; it asserts nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core_on_line.h"
#include "link/speed_table.h"
#include "protocol/probe.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "sim_process.h"

namespace {

constexpr int kRuns = 30;

struct Row {
    std::string operation;
    uint32_t baud;
    double median_ms;
    double budget_ms;
};

std::vector<Row> measure_at(uint32_t baud) {
    // The emulator also waits out the request's own wire time, as a real line would.
    SimProcess sim({"--request-wire", "--device", "addr=5,baud=" + std::to_string(baud)});
    CoreOnLine core(sim.link_path());
    TLinkSettings& ls = core.ls;
    SerialLink& link = core.link;
    ModbusMaster& master = core.master;
    ls.baud = baud;
    link.set_speed(ls.scor());

    std::vector<double> reads, probes;
    for (int i = 0; i < kRuns; ++i) {
        ls.sysnum = 5;
        reads.push_back(time_ms([&] {
            if (master.read_measurement_block(master.settings().sysnum) != rc::ok) std::fprintf(stderr, "measurement read failed\n");
        }));
        ls.sysnum = 9;  // no device there
        probes.push_back(time_ms([&] { probe_address(master, 9); }));
    }

    const double read_budget = exchange_budget_ms(ls, 2 * reg::measurement_block_count + 5);
    const double probe_budget = silent_probe_budget_ms(ls);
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
