// Times the number search and the device search of the real main window
// (offscreen) against torem-sim, from the menu click to the hiding of the
// wait window, and prints each as a ratio to its budget: the pauses and read
// time-outs that its probes prescribe, plus the wire time of the one reply.
// Port reopenings, the result steps and the painting are the overhead the
// ratio shows. It measures; it asserts nothing. Takes about four minutes;
// "search_bench number" or "search_bench device" runs one of the two, and a
// speed after it ("search_bench number 115200") one speed of it.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "main_window/TFglav.h"
#include "wait_window/TFmsg.h"
#include "link/speed_table.h"
#include "program.h"
#include "codec/cp1251.h"
#include "sim_process.h"

namespace {

constexpr int kDeviceAddress = 100;
constexpr int kLastAddress = 247;
constexpr double kBitsPerByte = 10;  // start, 8 data, stop
constexpr double kTurnaroundMs = 1;  // the sim's default

double wire_ms(unsigned bytes, uint32_t baud) { return bytes * kBitsPerByte * 1000.0 / baud; }

// Both pauses and four single-byte reads that run into their total time-out.
double silent_probe_ms(unsigned code) {
    const SpeedRow& row = speed_row(code);
    const double read_timeout = 2.0 * row.pause_after + 2.0 * row.pause_before;
    return row.pause_before + row.pause_after + 4 * read_timeout;
}

double answered_probe_ms(unsigned code) {
    const SpeedRow& row = speed_row(code);
    return row.pause_before + row.pause_after + wire_ms(8, speed_array[code]) + kTurnaroundMs +
           wire_ms(7, speed_array[code]);
}

class NoBoxes : public IMessageBox {
public:
    void show_message(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
};

// Notes when the wait window hides.
class HideWatch : public QObject {
public:
    explicit HideWatch(QWidget* window) { window->installEventFilter(this); }
    QElapsedTimer clock;
    qint64 hidden_at_ms = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && hidden_at_ms < 0) hidden_at_ms = clock.elapsed();
        return false;
    }
};

struct Row {
    const char* search;
    uint32_t baud;
    double ms;
    double budget_ms;
};

Row measure(bool device_search, uint32_t baud) {
    const std::string device = "addr=" + std::to_string(kDeviceAddress) + ",baud=" + std::to_string(baud) +
                               (device_search ? "" : ",silent");
    SimProcess sim({"--request-wire", "--device", device});

    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("torem.ini")));
    const std::string text = "[связь]\r\nПОРТ=1\r\nНОМЕР=5\r\nСКОРОСТЬ=" + std::to_string(baud) +
                             "\r\nПАРИТЕТ=0\r\nСТОПБИТ=1\r\nПЕРИОД ОПРОСА=1\r\n";
    ini.open(QIODevice::WriteOnly);
    ini.write(QByteArray::fromStdString(utf8_to_cp1251(text)));
    ini.close();

    NoBoxes boxes;
    ProgramOptions options;
    options.messages = &boxes;
    options.port_paths = PortPaths{sim.link_path(), "/nonexistent/torem-com2"};
    options.settings_path = ini.fileName();
    options.program_dir = dir.path();
    Program program(options);
    program.show();
    while (program.glav().activation_count() < 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    HideWatch watch(&program.msg());
    watch.clock.start();
    (device_search ? program.glav().N_poisk_pribor : program.glav().N_poisk_num)->trigger();

    double budget = 0;
    const unsigned current = speed_to_code(baud);
    for (int n = 1; n <= kLastAddress; ++n) {
        if (!device_search) {
            budget += silent_probe_ms(current);
            continue;
        }
        for (unsigned code = 1; code <= 6; ++code) {
            if (n == kDeviceAddress && code == current) {
                budget += answered_probe_ms(code);
                break;
            }
            budget += silent_probe_ms(code);
        }
    }
    return {device_search ? "device search, one device" : "number search, silent line", baud,
            static_cast<double>(watch.hidden_at_ms), budget};
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torem"));

    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const uint32_t only_baud = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 0;
    std::vector<Row> rows;
    for (bool device_search : {false, true}) {
        if (!only.isEmpty() && only != (device_search ? "device" : "number")) continue;
        for (uint32_t baud : {9600u, 115200u})
            if (only_baud == 0 || baud == only_baud) rows.push_back(measure(device_search, baud));
    }

    std::printf("%-28s %8s %12s %12s %7s\n", "search over 247 addresses", "bit/s", "wall, ms", "budget, ms", "ratio");
    for (const Row& r : rows)
        std::printf("%-28s %8u %12.0f %12.0f %7.3f\n", r.search, r.baud, r.ms, r.budget_ms, r.ms / r.budget_ms);
    std::printf("(one run each, from the click to the hiding of the wait window; budget = the probes' pauses and\n"
                " read time-outs, plus the answering probe's bytes on the wire and the emulator's 1 ms turnaround)\n");
    return 0;
}
