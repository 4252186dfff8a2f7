// The real program as its own process on torem-sim: a termination signal
// closes it as "выход" does.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "text/cp1251.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;

// The tool with its own configuration directory, on the offscreen platform.
pid_t start_tool(const QString& config_home) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_CONFIG_HOME", config_home.toUtf8().constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(TOREM_TOOL_PATH, TOREM_TOOL_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The exit status, or -1 when it did not exit by itself in time (then killed).
int wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

size_t address_reads(const SimProcess& sim) {
    const auto lines = sim.log_lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(" in  05 03 08 00 00 01 87 EE") != std::string::npos;
    }));
}

bool wait_address_reads(const SimProcess& sim, size_t count) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        if (address_reads(sim) >= count) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return cp1251_to_utf8(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

TEST(Termination, EachSignalSavesTheLinkSettingsAndFreesTheLineForTheNextStart) {
    SimProcess sim({"--device", "addr=5"});
    QTemporaryDir config;
    const std::string ini = config.path().toStdString() + "/torem.ini";
    // No "таймауты" yet: the closing save adds its two keys.
    const std::string before = "[связь]\r\nНОМЕР=5\r\n\r\n[порты]\r\nCOM1=" + sim.link_path() + "\r\n";
    std::ofstream(ini, std::ios::binary) << utf8_to_cp1251(before);

    size_t reads = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::ofstream(ini, std::ios::binary) << utf8_to_cp1251(before);
        const pid_t tool = start_tool(config.path());
        ASSERT_GT(tool, 0);
        // Its activation reads the device: it holds the line now, and may be
        // in the middle of its full query when the signal comes.
        ASSERT_TRUE(wait_address_reads(sim, ++reads));
        ::kill(tool, sig);
        EXPECT_EQ(wait_exit(tool, 20s), 0);
        const std::string after = read_file(ini);
        EXPECT_NE(after.find("[таймауты]\r\nВ ПАКЕТЕ=2\r\nПАУЗА=5\r\n"), std::string::npos) << after;
        EXPECT_NE(after.find("COM1=" + sim.link_path()), std::string::npos) << after;
    }
}

}  // namespace
