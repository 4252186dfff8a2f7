// A termination signal closes the program whatever it is doing: a message box
// waiting for an answer, a closing save that cannot write, a search.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QListWidget>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "main_window/TFglav.h"
#include "fakes/first_start_file.h"
#include "desktop/termination_signals.h"
#include "codec/cp1251.h"
#include "sim_process.h"
#include "tool_on_fake_line.h"
#include "tool_process.h"
#include "ui_fixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kInitFailed = "что-то не получается таймауты init";

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct ToolWithConfig {
    QTemporaryDir config;
    std::string ini = config.path().toStdString() + "/torem.ini";
    std::string err = config.path().toStdString() + "/stderr.txt";

    void write_ini(const std::string& utf8) { std::ofstream(ini, std::ios::binary) << utf8_to_cp1251(utf8); }
    pid_t start() { return start_tool(config.path(), {{}, {}, err}); }
};

// COM1 names a path that does not exist: the activation's box waits for an
// answer that never comes, and after it the next one would.
TEST(ClosingOnSignal, EachSignalClosesTheStartUpBoxAndSaves) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        ToolWithConfig tool;
        tool.write_ini("[связь]\r\nНОМЕР=5\r\n\r\n[порты]\r\nCOM1=" + tool.config.path().toStdString() +
                       "/no-such-port\r\n");
        const pid_t pid = tool.start();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(1500ms);  // the box is up by now
        ::kill(pid, sig);
        EXPECT_EQ(wait_exit(pid, 20s), 0);
        const std::string after = cp1251_to_utf8(file_text(tool.ini));
        EXPECT_NE(after.find("[таймауты]\r\nВ ПАКЕТЕ=2\r\nПАУЗА=5\r\n"), std::string::npos) << after;
        // The boxes after the signal (the activation goes on once its box is
        // closed) are lines on stderr, each once.
        const std::string err = file_text(tool.err);
        EXPECT_LE(count_of(err, kInitFailed), 1u) << err;
    }
}

// The settings file replaced by a folder: the closing save cannot write, and
// says why on stderr instead of in a box nobody answers.
TEST(ClosingOnSignal, UnwritableSettingsFileIsToldOnStderr) {
    SimProcess sim({"--device", "addr=5"});
    ToolWithConfig tool;
    tool.write_ini("[связь]\r\nНОМЕР=5\r\n\r\n[порты]\r\nCOM1=" + sim.link_path() + "\r\n");
    const pid_t pid = tool.start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(sim.wait_for_log(" in  05 03 08 00 00 01 87 EE", 20s));
    ASSERT_EQ(::unlink(tool.ini.c_str()), 0);
    ASSERT_EQ(::mkdir(tool.ini.c_str(), 0755), 0);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait_exit(pid, 20s), 0);
    const std::string err = file_text(tool.err);
    EXPECT_NE(err.find("Файл настроек " + tool.ini + " недоступен"), std::string::npos) << err;
    ::rmdir(tool.ini.c_str());
}

// The real window on a line nobody answers on, its device search running.
TEST(ClosingOnSignal, DeviceSearchIsAbandonedAndTheWindowCloses) {
    ConfigDir config;
    SilentLine line;
    config.write_ini(kFirstStartFile);
    ToolRun run(config, ports_at(line.path()));
    ASSERT_TRUE(run.show_and_wait(1));
    TFglav& glav = run.glav();
    const MainWindowDriver main_window(glav);
    TerminationSignals termination(glav, [&run] { run.program->prepare_closing_on_signal(); },
                                   &run.program->stop_signal());
    ASSERT_TRUE(termination.installed());
    bool closed = false;
    QObject::connect(&glav, &TFglav::closed, [&closed] { closed = true; });
    line.take_written();

    Clock::time_point killed{};
    size_t bytes_before_signal = 0;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        // Address 2 has been scanned: the search is on address 3.
        const QListWidget* list = &main_window.info_list();
        if (killed != Clock::time_point{} || list->count() == 0 ||
            !list->item(list->count() - 1)->text().startsWith(QStringLiteral(" №=2 ")))
            return;
        bytes_before_signal = line.take_written().size();
        killed = Clock::now();
        ::kill(::getpid(), SIGTERM);
    });
    during.start(1);
    main_window.trigger("N_poisk_pribor");
    const auto end = Clock::now() + 20s;
    while (!closed && Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    during.stop();

    ASSERT_NE(killed, Clock::time_point{}) << "the search never reached address 3";
    EXPECT_TRUE(closed);
    EXPECT_FALSE(glav.isVisible());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
    const size_t requests_after = line.take_written().size() / 8;
    std::printf("device search: closed %lld ms after SIGTERM, %zu requests after it (%zu before)\n",
                static_cast<long long>(took.count()), requests_after, bytes_before_signal / 8);
    // The probe under way ends where it stands; nothing goes out after it.
    EXPECT_EQ(requests_after, 0u);
    // The closing saved the settings.
    EXPECT_NE(config.read_ini().find("[связь]"), std::string::npos);
}

// The signal comes in the middle of the start-up's full query: the exchange
// under way ends where it stands, not one request more goes out, and the
// window closes.
TEST(ClosingOnSignal, NoRequestGoesOutAfterTheSignal) {
    ToolOnFakeLine t({"addr=5"});
    TerminationSignals termination(t.glav(), [&t] { t.program().prepare_closing_on_signal(); },
                                   &t.program().stop_signal());
    ASSERT_TRUE(termination.installed());
    bool closed = false;
    QObject::connect(&t.glav(), &TFglav::closed, [&closed] { closed = true; });
    std::vector<std::string> heard_at_signal;
    int pauses = 0;
    t.sleep.on_sleep = [&](unsigned) {
        if (++pauses != 16) return;  // well inside the full query
        heard_at_signal = t.line.heard();
        ::raise(SIGTERM);
    };
    t.program().show();
    const auto end = Clock::now() + 20s;
    while (!closed && Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_GE(pauses, 16);
    EXPECT_TRUE(closed);
    EXPECT_GE(heard_at_signal.size(), 2u) << "the signal came after the query";
    EXPECT_EQ(t.line.heard(), heard_at_signal);
}

}  // namespace
