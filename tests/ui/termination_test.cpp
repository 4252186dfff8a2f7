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

#include "codec/cp1251.h"
#include "sim_process.h"
#include "tool_process.h"

namespace {

using namespace std::chrono_literals;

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

std::string read_file(const std::string& path) { return cp1251_to_utf8(file_text(path)); }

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
