// The trace and CSV destinations as a hostile run finds them: a pipe whose
// reader leaves, a full device; and a reply with fewer
// registers than asked, which must not reach the CSV.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "codec/cp1251.h"
#include "sim_process.h"
#include "tool_process.h"

namespace {

using namespace std::chrono_literals;

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

bool wait_for_text(const std::string& path, const std::string& part, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (file_text(path).find(part) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// True once something has arrived to read.
bool wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 20000) == 1;
}

struct ToolInDir {
    QTemporaryDir dir;
    std::string base = dir.path().toStdString();
    std::string ini = base + "/torem.ini";
    std::string err = base + "/stderr.txt";

    explicit ToolInDir(const std::string& com1) {
        std::ofstream(ini, std::ios::binary)
            << utf8_to_cp1251("[связь]\r\nНОМЕР=5\r\n\r\n[порты]\r\nCOM1=" + com1 + "\r\n");
    }
    pid_t start(std::vector<std::string> args) { return start_tool(dir.path(), {std::move(args), {}, err}); }
    bool saved() const { return cp1251_to_utf8(file_text(ini)).find("[таймауты]") != std::string::npos; }
};

// The reader leaves after the first line, while the activation (slowed by
// the device) goes on: the tool goes on too, says so once, and saves at its
// close.
TEST(OutputFiles, PipeWhoseReaderLeavesEndsTheTraceOnly) {
    SimProcess sim({"--device", "addr=5,turnaround=40"});
    ToolInDir run(sim.link_path());
    const std::string fifo = run.base + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // not the tool's
    ASSERT_GE(reader, 0);
    const pid_t pid = run.start({"--trace", fifo});
    ASSERT_TRUE(wait_readable(reader));
    ::close(reader);
    const std::string told = "файл трассировки " + fifo + ": запись не удалась: ";
    EXPECT_TRUE(wait_for_text(run.err, told)) << file_text(run.err);
    // The activation goes on over the line, to its full query.
    EXPECT_TRUE(sim.wait_for_log(" in  05 04 00 10 00 0D", 20s));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait_exit(pid, 20s), 0);
    EXPECT_EQ(count_of(file_text(run.err), told), 1u) << file_text(run.err);
    EXPECT_TRUE(run.saved());
}

// Every write fails: said once, naming the file and the system's error.
TEST(OutputFiles, FullDeviceIsToldOnce) {
    for (const char* option : {"--trace", "--csv"}) {
        SCOPED_TRACE(option);
        SimProcess sim({"--device", "addr=5"});
        ToolInDir run(sim.link_path());
        const pid_t pid = run.start({option, "/dev/full"});
        const std::string what = std::string(option) == "--trace" ? "файл трассировки" : "файл показаний";
        const std::string told = what + " /dev/full: запись не удалась: " + std::strerror(ENOSPC);
        EXPECT_TRUE(wait_for_text(run.err, told)) << file_text(run.err);
        // The full query after the activation: the trace and the CSV row would write again.
        ASSERT_TRUE(sim.wait_for_log(" in  05 04 00 10 00 0D", 20s));
        std::this_thread::sleep_for(300ms);
        ::kill(pid, SIGTERM);
        EXPECT_EQ(wait_exit(pid, 20s), 0);
        EXPECT_EQ(count_of(file_text(run.err), told), 1u) << file_text(run.err);
    }
}

// Twelve registers to the measurement block's thirteen, with a byte count
// and a CRC that agree: a failed check, and no CSV row of invented values.
TEST(OutputFiles, ShortReplyIsAFailedCheckAndWritesNoRow) {
    SimProcess sim({"--device", "addr=5,short=13"});
    ToolInDir run(sim.link_path());
    const std::string trace = run.base + "/trace.txt";
    const std::string csv = run.base + "/rows.csv";
    const pid_t pid = run.start({"--trace", trace, "--csv", csv});
    EXPECT_TRUE(wait_for_text(trace, " <- 05 04 18 ")) << file_text(trace);
    EXPECT_TRUE(wait_for_text(trace, "| 8 неверный формат ответного сообщения adr|kol")) << file_text(trace);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait_exit(pid, 20s), 0);
    EXPECT_EQ(count_of(file_text(csv), "\n"), 1u) << "the header only:\n" << file_text(csv);
}

}  // namespace
