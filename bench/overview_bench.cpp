// The line overview's rounds against torem-sim: a round over N devices at
// one speed as a ratio to N measurement-block exchange budgets, and at mixed
// speeds what each change of the port's speed adds. It measures; it asserts
// nothing. Usage: overview_bench [--counters-off] (the line's health
// counters detached from the link, to compare the rounds without them)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "core_on_line.h"
#include "link/speed_table.h"
#include "overview/line_poller.h"
#include "protocol/result_codes.h"
#include "sim_process.h"

namespace {

constexpr int kRounds = 12;  // timed rounds, after the first (which also reads names)
constexpr double kTurnaroundMs = 1;  // torem-sim's default

// One measurement block read as the protocol lays it out: the pause before,
// the request and the reply's first byte (or the pause after, if longer),
// the wait before the bulk read (or the rest of the reply), the interval
// time-out that ends it.
double measurement_budget_ms(uint8_t code) {
    const SpeedRow& row = speed_row(code);
    const uint32_t baud = speed_array[code];
    constexpr unsigned kReply = 31, kExpected = 2 * 13 + 5;
    const double first_byte = std::max<double>(row.pause_after, wire_ms(8, baud) + kTurnaroundMs + wire_ms(1, baud));
    const double rest = std::max(double(row.byte_gap) * kExpected, wire_ms(kReply - 1, baud));
    return row.pause_before + first_byte + rest + row.byte_gap;
}

struct Result {
    double round_ms;
    double budget_ms;
    int speed_changes;
};

// Devices at addresses 1..n with the given speeds; the median round.
Result measure(const std::vector<uint32_t>& speeds, bool counting) {
    std::vector<std::string> args = {"--request-wire"};
    for (std::size_t i = 0; i < speeds.size(); ++i)
        args.insert(args.end(), {"--device", "addr=" + std::to_string(i + 1) + ",baud=" + std::to_string(speeds[i])});
    SimProcess sim(args);
    CoreOnLine core(sim.link_path());
    if (!counting) core.link.set_counters(nullptr);
    std::array<uint8_t, 248> adr_scor{};
    double budget = 0;
    int changes = 0;
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        const uint8_t code = speed_to_code(speeds[i]);
        adr_scor[i + 1] = code;
        budget += measurement_budget_ms(code);
        if (speeds[i] != speeds[(i + speeds.size() - 1) % speeds.size()]) ++changes;
    }
    core.ls.sysnum = 1;
    core.ls.baud = speeds[0];
    SilentObserver shown;
    LinePoller poller(OverviewLine{core.core, adr_scor,
                                   [](const std::function<void()>& body) {
                                       body();
                                       return true;
                                   },
                                   shown});
    std::vector<double> rounds;
    QElapsedTimer clock;
    // The event loop as the program runs it (QTest::qWaitFor sleeps 10 ms
    // each time the loop runs dry, between two turns).
    QEventLoop loop;
    QObject::connect(&poller, &LinePoller::round_finished, [&] {
        if (poller.rounds_done() > 1) rounds.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.start();
        if (rounds.size() >= kRounds) loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    poller.start(0);  // back to back
    loop.exec();
    poller.stop();
    for (const OverviewRow& row : poller.rows())
        if (row.failures) std::fprintf(stderr, "address %u: %u failed reads\n", row.address, row.failures);
    std::sort(rounds.begin(), rounds.end());
    return {rounds.empty() ? 0 : rounds[rounds.size() / 2], budget, changes};
}

// The same exchange without the overview: one device read back to back, as
// the baseline that the machine's load gives the link itself.
double single_read_ms(uint32_t baud) {
    SimProcess sim({"--request-wire", "--device", "addr=1,baud=" + std::to_string(baud)});
    CoreOnLine core(sim.link_path());
    core.ls.sysnum = 1;
    core.ls.baud = baud;
    core.link.set_speed(core.ls.scor());
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (core.master.read_measurement_block(core.master.settings().sysnum) != rc::ok) std::fprintf(stderr, "a read failed\n");
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string speeds_text(const std::vector<uint32_t>& speeds) {
    std::string text;
    for (uint32_t s : speeds) text += (text.empty() ? "" : " ") + std::to_string(s);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool counting = !(argc > 1 && std::string(argv[1]) == "--counters-off");
    std::printf("line health counters %s\n", counting ? "on" : "off");
    std::printf("%-44s %10s %10s %7s %8s %14s\n", "devices (bit/s)", "round, ms", "budget, ms", "ratio", "changes",
                "ms per change");
    const std::vector<std::vector<uint32_t>> lines = {
        {9600},
        {9600, 9600, 9600},
        {9600, 9600, 9600, 9600, 9600, 9600, 9600, 9600},
        {115200, 115200, 115200, 115200, 115200, 115200, 115200, 115200},
        {9600, 9600, 19200},
        {9600, 19200, 9600, 19200},
        {9600, 115200, 9600, 115200},
    };
    for (uint32_t baud : {9600u, 115200u}) {
        const double ms = single_read_ms(baud);
        const double budget = measurement_budget_ms(speed_to_code(baud));
        std::printf("%-44s %10.2f %10.2f %7.3f %8s %14s\n", ("one read alone at " + std::to_string(baud)).c_str(), ms,
                    budget, ms / budget, "-", "-");
    }
    double one_speed_overhead = 0;  // per device, from the eight at 9600
    for (const auto& speeds : lines) {
        const Result r = measure(speeds, counting);
        const double ratio = r.round_ms / r.budget_ms;
        if (speeds.size() == 8 && speeds[0] == 9600) one_speed_overhead = (r.round_ms - r.budget_ms) / 8;
        std::string per_change = "-";
        if (r.speed_changes > 0) {
            const double extra = r.round_ms - r.budget_ms - one_speed_overhead * double(speeds.size());
            per_change = std::to_string(extra / r.speed_changes).substr(0, 6);
        }
        std::printf("%-44s %10.2f %10.2f %7.3f %8d %14s\n", speeds_text(speeds).c_str(), r.round_ms, r.budget_ms, ratio,
                    r.speed_changes, per_change.c_str());
    }
    std::printf("(median of %d rounds back to back; budget = one measurement-block exchange per device as the protocol\n"
                " lays it out, 10 bits a byte; a change of speed reopens the port with that speed's time-outs)\n",
                kRounds);
    return 0;
}
