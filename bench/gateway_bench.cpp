// Times the core's exchanges with torem-sim behind the real ser2net: the
// full query (address, setting block, measurement block) over the pty, over
// rfc2217:// and socket:// on loopback with ser2net's default hold and with
// each byte passed on at once, and with 20 ms of latency each way in front
// of the gateway that passes bytes on, plus the probe of a silent address.
// Each time is printed with its ratio to the wire budget (the prescribed
// pauses and time-outs plus the bytes on the wire), the silent probe also
// against the same probe on the pty (the physical limit is the pty's cost
// plus one round trip). Last, a device that turns round in 13 ms at 115200
// bit/s, probed through the far gateway that passes bytes on: how often the
// first probe finds it. It measures; it asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "core_on_url.h"
#include "latency_proxy.h"
#include "link/speed_table.h"
#include "protocol/probe.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "ser2net_process.h"
#include "sim_process.h"

namespace {

constexpr int kRuns = 20;
constexpr double kDelayEachWayMs = 20;

struct Row {
    std::string line;
    uint32_t baud;
    double query_ms;
    double query_budget;
    double probe_ms;
    double probe_budget;
    double extra_ms;  // what the port adds to the first read after a request
    int failures;
};

Row measure(const std::string& label, const std::string& com1, uint32_t baud) {
    // Both accepters of the gateway share the device: give it time to close
    // the previous session's, or it refuses the next connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CoreOnUrl core(com1);
    core.ls.baud = baud;
    core.link.set_speed(core.ls.scor());
    const TLinkSettings& ls = core.ls;
    const double query_budget = exchange_budget_ms(ls, 7) + exchange_budget_ms(ls, 2 * reg::setting_block_count + 5) +
                                exchange_budget_ms(ls, 2 * reg::measurement_block_count + 5);
    const double probe_budget = silent_probe_budget_ms(ls);

    int failures = 0;
    // A first exchange teaches the port the round trip before the timing.
    core.master.read_address(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> queries, probes;
    for (int i = 0; i < kRuns; ++i) {
        queries.push_back(time_ms([&] {
            for (uint8_t code : {core.master.read_address(5), core.master.read_setting_block(5),
                                 core.master.read_measurement_block(5)})
                if (code != rc::ok) {
                    ++failures;
                    std::fprintf(stderr, "%s %u: result %u\n", label.c_str(), baud, code);
                }
        }));
        probes.push_back(time_ms([&] { probe_address(core.master, 9); }));  // no device there
    }
    for (const std::string& n : core.notices) std::fprintf(stderr, "notice: %s\n", n.c_str());
    for (const std::string& m : core.messages()) std::fprintf(stderr, "message: %s\n", m.c_str());
    const NetworkSerialPort* net = core.port.network();
    return {label, baud, median_of(queries), query_budget, median_of(probes), probe_budget,
            net ? double(net->round_trip().first_read_extra_ms()) : 0.0, failures};
}

// One line to the device: its label and the URL or path to open, made when
// the line is measured (a proxy lives only as long as its row).
struct Line {
    std::string label;
    std::function<std::string()> url;
};

// GATEWAY_BENCH_ONLY="rfc2217, passed on 115200" measures that line alone,
// with the pty at its speed for the ratio, and nothing else; several lines
// are separated by ';' ("pty 9600;socket, held 115200").
std::string only_line() {
    const char* only = std::getenv("GATEWAY_BENCH_ONLY");
    return only ? only : "";
}

bool chosen(const std::string& label, uint32_t baud) {
    return only_line().empty() ||
           (";" + only_line() + ";").find(";" + label + " " + std::to_string(baud) + ";") != std::string::npos;
}

bool speed_chosen(uint32_t baud) {
    return only_line().empty() || (only_line() + ";").find(" " + std::to_string(baud) + ";") != std::string::npos;
}

}  // namespace

int main() {
    using Bytes = Ser2netProcess::Bytes;
    std::vector<Row> rows;
    for (uint32_t baud : {9600u, 115200u}) {
        if (!speed_chosen(baud)) continue;
        const std::string speed = std::to_string(baud);
        SimProcess sim({"--request-wire", "--device", "addr=5,baud=" + speed});
        // ser2net's default hold (until two characters of silence) and each
        // byte passed on as it comes off the line (chardelay: false); the
        // latter is the gateway the far lines stand in front of.
        Ser2netProcess held(sim.link_path(), speed + "n81", Bytes::held);
        Ser2netProcess passing(sim.link_path(), speed + "n81", Bytes::passed_on);
        std::unique_ptr<LatencyProxy> far;
        const auto via_far = [&](const char* scheme, uint16_t port) {
            far = std::make_unique<LatencyProxy>(port, std::chrono::milliseconds(static_cast<int>(kDelayEachWayMs)));
            return std::string(scheme) + "://127.0.0.1:" + std::to_string(far->port());
        };
        const std::vector<Line> lines = {
            {"pty", [&] { return sim.link_path(); }},
            {"rfc2217, held", [&] { return held.rfc2217_url(); }},
            {"socket, held", [&] { return held.raw_url(); }},
            {"rfc2217, passed on", [&] { return passing.rfc2217_url(); }},
            {"socket, passed on", [&] { return passing.raw_url(); }},
            {"rfc2217, p.o. +20ms", [&] { return via_far("rfc2217", passing.rfc2217_port()); }},
            {"socket, p.o. +20ms", [&] { return via_far("socket", passing.raw_port()); }},
        };
        for (const Line& line : lines)
            if (line.label == "pty" || chosen(line.label, baud)) rows.push_back(measure(line.label, line.url(), baud));
    }
    std::printf("%-24s %7s %10s %7s %10s %7s %9s %9s %9s %5s\n", "line", "bit/s", "query, ms", "ratio", "probe, ms",
                "ratio", "/ pty", "-pty, RT", "extra, ms", "fail");
    double pty_probe = 0;
    for (const Row& r : rows) {
        if (r.line == "pty") pty_probe = r.probe_ms;
        const bool far = r.line.find("+20ms") != std::string::npos;
        std::printf("%-24s %7u %10.1f %7.2f %10.1f %7.2f %9.3f %9.2f %9.2f %5d\n", r.line.c_str(), r.baud, r.query_ms,
                    r.query_ms / r.query_budget, r.probe_ms, r.probe_ms / r.probe_budget, r.probe_ms / pty_probe,
                    far ? (r.probe_ms - pty_probe) / (2 * kDelayEachWayMs) : 0.0, r.extra_ms, r.failures);
    }
    std::printf("(median of %d runs; query = address, setting block and measurement block; probe = a silent\n"
                " address; ratio = time / (prescribed pauses and time-outs + bytes on the wire at 10 bits a byte);\n"
                " / pty = probe / the pty's probe at that speed; -pty, RT = (probe - the pty's) in round trips of\n"
                " the far lines; extra = the port's wait added to the first read after a request; fail = exchanges\n"
                " not answered)\n",
                kRuns);

    // A device slow to turn round, behind the far gateway at 115200 bit/s.
    if (!only_line().empty()) return 0;
    SimProcess slow({"--request-wire", "--turnaround", "13", "--device", "addr=5,baud=115200"});
    Ser2netProcess gateway(slow.link_path(), "115200n81", Bytes::passed_on);
    for (bool rfc2217 : {true, false}) {
        LatencyProxy far(rfc2217 ? gateway.rfc2217_port() : gateway.raw_port(),
                         std::chrono::milliseconds(static_cast<int>(kDelayEachWayMs)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CoreOnUrl core(std::string(rfc2217 ? "rfc2217" : "socket") + "://127.0.0.1:" + std::to_string(far.port()));
        core.ls.baud = 115200;
        core.link.set_speed(core.ls.scor());
        int found_first = 0;
        for (int i = 0; i < kRuns; ++i) {
            if (probe_address(core.master, 5) == rc::ok) ++found_first;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::printf("13 ms turnaround, 115200, %s +20ms each way: found by the first probe %d of %d\n",
                    rfc2217 ? "rfc2217" : "socket", found_first, kRuns);
    }
    return 0;
}
