// The first activation of the real main window (offscreen) against torem-sim,
// timed on the emulator's log: from the first request it hears to the last,
// as a ratio to what the exchanges in between prescribe (pauses, the byte-gap
// wait, the interval time-out, and the bytes on the wire where they outlast
// them). A full query run afterwards is timed the same way for comparison;
// the worst single exchange of each is shown too. It measures; it asserts
// nothing. Usage: activation_bench [runs at each speed, default 5]; with
// ACTIVATION_BENCH_HIDDEN set the window hides as soon as it is shown.
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "main_window/TFglav.h"
#include "link/speed_table.h"
#include "sim_process.h"
#include "ui_fixture.h"

namespace {

constexpr double kBitsPerByte = 10;  // start, 8 data, stop
constexpr double kTurnaroundMs = 1;  // torem-sim's default

double wire_ms(std::size_t bytes, uint32_t baud) { return double(bytes) * kBitsPerByte * 1000.0 / baud; }

// A request as the emulator heard it, with the length of its reply.
struct Heard {
    double at_ms = 0;
    std::vector<uint8_t> request;
    std::size_t reply_bytes = 0;
};

// Log lines: "12.345 in  05 03 08 00 00 01 87 EE" and "12.347 out 05 03 02 00 05 89 87".
std::vector<Heard> heard_exchanges(const SimProcess& sim) {
    std::vector<Heard> exchanges;
    for (const std::string& line : sim.log_lines()) {
        std::istringstream words(line);
        double seconds = 0;
        std::string kind;
        if (!(words >> seconds >> kind) || (kind != "in" && kind != "out")) continue;
        std::vector<uint8_t> bytes;
        std::string hex;
        while (words >> hex && hex != "--") bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        if (kind == "in")
            exchanges.push_back({seconds * 1000.0, bytes, 0});
        else if (!exchanges.empty())
            exchanges.back().reply_bytes = bytes.size();
    }
    return exchanges;
}

// The tool's exchange: the pause before the request; the pause after it,
// which the request on the wire, the turnaround and the reply's first byte
// may outlast; the wait of a byte gap per expected byte, which the rest of
// the reply may outlast; the interval time-out that ends the read.
double exchange_budget_ms(const Heard& h, uint32_t baud) {
    const SpeedRow& row = speed_row(speed_to_code(baud));
    const unsigned count = h.request.size() >= 6 ? unsigned(h.request[4]) << 8 | h.request[5] : 0;
    const unsigned expected = h.request.size() >= 2 && h.request[1] == 0x10 ? 8 : 2 * count + 5;
    const double first_byte = std::max<double>(row.pause_after, wire_ms(h.request.size(), baud) + kTurnaroundMs +
                                                                    wire_ms(1, baud));
    const double rest = std::max<double>(row.byte_gap * expected, wire_ms(h.reply_bytes - 1, baud));
    return row.pause_before + first_byte + rest + row.byte_gap;
}

struct Span {
    double ratio = 0;        // first request heard to last, over the exchanges before the last
    double worst_step = 0;   // the largest ratio of one request heard to the next
    double ms = 0;
    double budget_ms = 0;
};

Span span_of(const std::vector<Heard>& h, std::size_t from, std::size_t to, uint32_t baud) {
    Span s;
    for (std::size_t i = from; i + 1 < to; ++i) {
        const double step = h[i + 1].at_ms - h[i].at_ms;
        const double budget = exchange_budget_ms(h[i], baud);
        s.ms += step;
        s.budget_ms += budget;
        s.worst_step = std::max(s.worst_step, step / budget);
    }
    s.ratio = s.ms / s.budget_ms;
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void rows_for(uint32_t baud, int runs) {
    std::vector<double> activation, activation_step, query, query_step, activation_ms, activation_budget;
    std::size_t exchanges = 0;
    for (int run_index = 0; run_index < runs; ++run_index) {
        SimProcess sim({"--request-wire", "--device", "addr=5,baud=" + std::to_string(baud)});
        ConfigDir config;
        config.write_ini("[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=" + std::to_string(baud) + "\r\nПЕРИОД ОПРОСА=0\r\n");
        ToolRun run(config, ports_at(sim.link_path()));
        run.program->show();
        // For telling painting from the rest: the same run with nothing to paint.
        if (qEnvironmentVariableIsSet("ACTIVATION_BENCH_HIDDEN")) run.glav().hide();
        if (!run.wait_activations(1)) std::fprintf(stderr, "no activation at %u\n", baud);
        QTest::qWait(50);  // the emulator's last log lines
        exchanges = heard_exchanges(sim).size();
        run.glav().query_all();
        QTest::qWait(50);
        const std::vector<Heard> heard = heard_exchanges(sim);
        const Span a = span_of(heard, 0, exchanges, baud);
        const Span q = span_of(heard, exchanges, heard.size(), baud);
        activation.push_back(a.ratio);
        activation_step.push_back(a.worst_step);
        activation_ms.push_back(a.ms);
        activation_budget.push_back(a.budget_ms);
        query.push_back(q.ratio);
        query_step.push_back(q.worst_step);
    }
    std::printf("%-32s %8u %10.1f %10.1f %7.3f %7.3f %7.3f %11.3f\n", "first activation", baud, median(activation_ms),
                median(activation_budget), median(activation), *std::min_element(activation.begin(), activation.end()),
                *std::max_element(activation.begin(), activation.end()), median(activation_step));
    std::printf("%-32s %8u %10s %10s %7.3f %7.3f %7.3f %11.3f\n", "a full query afterwards", baud, "", "",
                median(query), *std::min_element(query.begin(), query.end()),
                *std::max_element(query.begin(), query.end()), median(query_step));
    std::printf("  (the activation: %zu requests)\n", exchanges);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("%-32s %8s %10s %10s %7s %7s %7s %11s\n", "on the emulator's log", "bit/s", "ms", "budget", "ratio",
                "min", "max", "worst step");
    for (uint32_t baud : {9600u, 115200u}) rows_for(baud, runs);
    std::printf("(%d runs each: medians, and the least and the largest ratio; ms and budget from the first request\n"
                " heard to the last; worst step = the median over the runs of the slowest exchange's ratio)\n",
                runs);
    return 0;
}
