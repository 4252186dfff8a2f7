// The full query and periodic polling of the real main window against
// torem-sim. Prints the full query's wall time as a ratio to its budget (the
// pauses, sleeps and time-outs its six exchanges prescribe plus their bytes on
// the wire), and the tool's CPU use while it polls every second. It measures;
// it asserts nothing. The CPU use is measured twice: with the trend window
// closed and with it showing (its budget: 1 % of one core).
// Usage: polling_bench [seconds of polling, default 60]
#include <QApplication>
#include <QAction>
#include <QListWidget>
#include <QRadioButton>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "main_window/TFglav.h"
#include "bench_timing.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "link/speed_table.h"
#include "sim_process.h"
#include "trend/trend_hook.h"
#include "ui_fixture.h"

namespace {

constexpr int kRuns = 10;

// One read of the full query: registers asked for and the reply's length.
struct Read {
    unsigned count;
    unsigned reply_bytes;
};
// Inputs, display, mode, coils, setting block, measurement block.
constexpr Read kFullQuery[] = {{4, 6}, {5, 15}, {1, 7}, {8, 6}, {8, 21}, {13, 31}};

// Each exchange as the protocol lays it out: the pause before the request;
// the request on the wire, the device's turnaround and the reply's first byte,
// which the pause after the request may outlast; the wait before the bulk read
// (byte gap x expected length), which the rest of the reply may outlast; then
// the interval time-out that ends the bulk read.
double full_query_budget_ms(const TLinkSettings& ls, uint32_t baud) {
    constexpr double kTurnaroundMs = 1;  // torem-sim's default
    const SpeedRow& row = speed_row(ls.scor());
    double budget = 0;
    for (const Read& r : kFullQuery) {
        const double first_byte = std::max<double>(ls.tout_after, wire_ms(8, baud) + kTurnaroundMs + wire_ms(1, baud));
        const double rest = std::max(double(row.byte_gap) * (2 * r.count + 5), wire_ms(r.reply_bytes - 1, baud));
        budget += ls.tout_before + first_byte + rest + ls.RIT;
    }
    return budget;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string settings_for(uint32_t baud) {
    return "[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=" + std::to_string(baud) + "\r\nПЕРИОД ОПРОСА=0\r\n";
}

void full_query_row(uint32_t baud) {
    SimProcess sim({"--request-wire", "--device", "addr=5,baud=" + std::to_string(baud)});
    ConfigDir config;
    config.write_ini(settings_for(baud));
    ToolRun run(config, ports_at(sim.link_path()));
    if (!run.show_and_wait(1)) std::fprintf(stderr, "no activation at %u\n", baud);
    TFglav& glav = run.glav();
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        glav.query_all();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double budget = full_query_budget_ms(glav.link_settings(), baud);
    std::printf("%-34s %8u %12.2f %12.2f %7.3f\n", "full query (six reads)", baud, median, budget, median / budget);
    for (int i = 0; i < glav.ListBox1->count(); ++i)
        std::fprintf(stderr, "failed exchange at %u: %s\n", baud, glav.ListBox1->item(i)->text().toStdString().c_str());
}

void polling_cpu_row(int seconds, bool trend_shown) {
    const uint32_t baud = 9600;
    SimProcess sim({"--request-wire", "--device", "addr=5,baud=" + std::to_string(baud)});
    ConfigDir config;
    config.write_ini(settings_for(baud));
    ToolRun run(config, ports_at(sim.link_path()));
    run.show_and_wait(1);
    TFglav& glav = run.glav();
    glav.TabSheet1->RGtyp_opros->item(0)->click();
    glav.ToolButton1->trigger();  // period 1 s
    // For telling painting from the rest: the same polling with nothing to paint.
    if (qEnvironmentVariableIsSet("POLLING_BENCH_HIDDEN")) glav.hide();
    if (trend_shown) run.program->trend().open();
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    // The event loop as the program runs it (QTest::qWait would wake every 10 ms).
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_before;
    const double percent = 100.0 * cpu / wall;
    std::printf("polling every 1 s at %u bit/s for %d s, trend %s: CPU %.3f s of %.1f s wall = %.2f %% of one core"
                " (ratio to 1 %%: %.2f)\n",
                baud, seconds, trend_shown ? "showing" : "closed ", cpu, wall, percent, percent / 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    std::printf("%-34s %8s %12s %12s %7s\n", "operation", "bit/s", "median, ms", "budget, ms", "ratio");
    for (uint32_t baud : {9600u, 115200u}) full_query_row(baud);
    std::printf("(median of %d runs each; budget = prescribed pauses and time-outs, and the bytes on the wire where they outlast them, at 10 bits a byte)\n",
                kRuns);
    polling_cpu_row(seconds, false);
    polling_cpu_row(seconds, true);
    return 0;
}
