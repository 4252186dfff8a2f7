// Soak run: the real main window offscreen polls a torem-sim device every
// second for a given number of minutes, with a stray byte before every reply
// (the tool must hunt for the address byte each time). Prints polls done,
// failed polls, resident memory at the start, after the first minute and at
// the end, CPU time per poll, and the largest gap between two polling ticks.
// The trend window is open all along, so its history and drawing count too.
// It measures; it asserts nothing. Usage: soak_bench [minutes, default 10]
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "main_window/TFglav.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "sim_process.h"
#include "trend/trend_hook.h"
#include "trend/trend_view.h"
#include "ui_fixture.h"

namespace {
using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0, pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return double(pages_resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double minutes = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 10.0;

    SimProcess sim({"--request-wire", "--device", "addr=5,baud=9600,stray=1:0xFF"});
    ConfigDir config;
    config.write_ini("[связь]\r\nНОМЕР=5\r\nСКОРОСТЬ=9600\r\nПЕРИОД ОПРОСА=0\r\n");
    ToolRun run(config, ports_at(sim.link_path()));
    if (!run.show_and_wait(1)) std::fprintf(stderr, "no activation\n");
    TFglav& glav = run.glav();

    long ticks = 0, good = 0, restarts = 0;
    double largest_gap_ms = 0;
    Clock::time_point last_tick{};
    bool have_tick = false;  // a restart of polling starts a new series of ticks
    QObject::connect(glav.Timer_opros, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (have_tick) largest_gap_ms = std::max(largest_gap_ms, std::chrono::duration<double, std::milli>(now - last_tick).count());
        last_tick = now;
        have_tick = true;
        ++ticks;
    });
    glav.set_full_query_listener([&] { ++good; });

    const auto start_polling = [&] {
        glav.TabSheet1->RGtyp_opros->item(0)->click();
        if (!glav.ToolButton1->isChecked()) glav.ToolButton1->trigger();
    };
    start_polling();
    run.program->trend().open();

    const double rss_start = resident_mib();
    double rss_minute = rss_start, rss_peak_after_minute = 0;
    const double cpu_start = cpu_seconds();
    const Clock::time_point begin = Clock::now();
    const auto total = std::chrono::duration<double>(minutes * 60);
    bool minute_taken = false;
    while (Clock::now() - begin < total) {
        QTest::qWait(1000);
        if (!minute_taken && Clock::now() - begin >= std::chrono::minutes(1)) {
            rss_minute = resident_mib();
            minute_taken = true;
        }
        if (minute_taken) rss_peak_after_minute = std::max(rss_peak_after_minute, resident_mib());
        if (!glav.polling_on() || !glav.Timer_opros->isActive()) {  // a failed address read stops polling
            ++restarts;
            have_tick = false;
            start_polling();
        }
    }
    const double cpu = cpu_seconds() - cpu_start;
    const double rss_end = resident_mib();

    std::printf("soak: %.1f min polling every 1 s at 9600 bit/s, a stray byte before every reply\n", minutes);
    std::printf("polls done            %ld\n", ticks);
    std::printf("failed polls          %ld (restarts of polling: %ld)\n", ticks - good, restarts);
    std::printf("resident memory, MiB  start %.1f, after 1 min %.1f, largest after 1 min %.1f, end %.1f\n", rss_start,
                minute_taken ? rss_minute : rss_end, minute_taken ? rss_peak_after_minute : rss_end, rss_end);
    std::printf("CPU per poll, ms      %.2f (total %.2f s)\n", ticks ? 1000.0 * cpu / double(ticks) : 0.0, cpu);
    std::printf("trend history, points %zu\n", run.program->trend().view().history().size());
    std::printf("largest tick gap, ms  %.0f (period 1000)\n", largest_gap_ms);
    // What the failed exchanges were, from the information list.
    std::map<QString, int> failures;
    for (int i = 0; i < glav.ListBox1->count(); ++i) ++failures[glav.ListBox1->item(i)->text().left(60)];
    for (const auto& [text, count] : failures) std::printf("  %4d x %s\n", count, text.toStdString().c_str());
    return 0;
}
