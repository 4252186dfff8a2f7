// The trace's and the CSV's file: never waits at open, tells a failed write
// once, ends the output when a pipe's reader has gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/append_file.h"

namespace {

// Gives each test an empty directory and an AppendFile whose reports land in told, so that they
// can be counted as well as compared. told is declared before file and so outlives the callback
// that writes to it.
struct AppendFileTest : ::testing::Test {
    std::string dir;
    std::vector<std::string> told;
    AppendFile file{"файл трассировки"};

    void SetUp() override {
        char name[] = "/tmp/torem-append-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        file.set_report([this](const std::string& text) { told.push_back(text); });
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(AppendFileTest, FifoWithoutReaderFailsAtOnce) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open for writing would hang here until a reader came; ENXIO is what a
    // non-blocking one gives. open() returns the error text, or an empty string on success.
    EXPECT_EQ(file.open(fifo), fifo + ": " + std::strerror(ENXIO));
    EXPECT_FALSE(file.is_open());
}

TEST_F(AppendFileTest, FullDeviceIsToldOnceAndTriedAgain) {
    ASSERT_EQ(file.open("/dev/full"), "");
    // /dev/full opens normally but fails each write with ENOSPC. Three failures leave one report,
    // and the file stays open.
    for (int i = 0; i < 3; ++i) file.write("line\n");
    EXPECT_EQ(told, std::vector<std::string>{std::string("файл трассировки /dev/full: запись не удалась: ") +
                                             std::strerror(ENOSPC)});
    EXPECT_TRUE(file.is_open());
}

TEST_F(AppendFileTest, FileRemovedWithItsFolderIsToldOnce) {
    const std::string path = dir + "/sub/line.trace";
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(file.open(path), "");
    file.write("first\n");
    EXPECT_TRUE(told.empty());
    // Writing through a descriptor to a deleted file still succeeds on Linux, so the ENOENT
    // expected below shows that the write goes back to the path.
    std::filesystem::remove_all(dir + "/sub");
    file.write("second\n");
    file.write("third\n");
    EXPECT_EQ(told, std::vector<std::string>{"файл трассировки " + path + ": запись не удалась: " +
                                             std::strerror(ENOENT)});
}

// As the program runs: SIGPIPE ignored, so the write fails with EPIPE.
TEST_F(AppendFileTest, PipeWhoseReaderLeftEndsTheOutput) {
    // With the default action the signal would kill the test process at the write after the reader
    // has closed.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A non-blocking open for reading succeeds without a writer, and its presence lets file.open()
    // succeed on the FIFO.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(file.open(fifo), "");
    file.write("read\n");
    ::close(reader);
    file.write("lost\n");
    // The failed write before this one closed the file, so this adds no second report.
    file.write("not tried\n");
    std::signal(SIGPIPE, previous);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "файл трассировки " + fifo + ": запись не удалась: " + std::strerror(EPIPE) +
                           "; запись в него прекращена");
    EXPECT_FALSE(file.is_open());
}

TEST(AppendFile, FailureBeforeAReportPlaceIsHandedOverLater) {
    AppendFile file{"файл показаний"};
    ASSERT_EQ(file.open("/dev/full"), "");
    // Fails while no report function is set. The message is kept, and set_report() below delivers
    // it during the call itself.
    file.write("header\n");
    std::vector<std::string> told;
    file.set_report([&told](const std::string& text) { told.push_back(text); });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("файл показаний /dev/full: ", 0), 0u) << told[0];
}

}  // namespace
