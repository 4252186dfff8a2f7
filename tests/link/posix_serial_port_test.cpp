// The real port on a pseudo-terminal: the test plays the line on the master side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "link/posix_serial_port.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct PtyLine : ::testing::Test {
    int master = -1, slave = -1;
    std::string path;
    PosixSerialPort port;

    void SetUp() override {
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        ASSERT_EQ(port.open(path), 0);
        ASSERT_EQ(port.set_line({9600, 8, 0, 1}), 0);
    }
    void TearDown() override {
        port.close();
        ::close(slave);
        ::close(master);
    }
    void line_sends(std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> v(bytes);
        ASSERT_EQ(::write(master, v.data(), v.size()), static_cast<ssize_t>(v.size()));
    }
};

}  // namespace

TEST_F(PtyLine, ReadEndsAtTheRequestedCount) {
    port.set_timeouts({2, 10, 8, 0, 0});
    line_sends({1, 2, 3});
    uint8_t buf[3];
    size_t got = 0;
    const auto start = Clock::now();
    EXPECT_EQ(port.read(buf, 3, got), 0);
    EXPECT_EQ(got, 3u);
    EXPECT_LT(ms_since(start), 5.0);
}

TEST_F(PtyLine, SilentLineEndsTheReadAtTheTotalTimeout) {
    port.set_timeouts({2, 10, 8, 0, 0});
    uint8_t buf[2];
    size_t got = 99;
    const auto start = Clock::now();
    EXPECT_EQ(port.read(buf, 2, got), 0);  // a time-out is not an error
    const double took = ms_since(start);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(took, 28.0);  // 10 x 2 + 8
    EXPECT_LT(took, 28.0 + 15.0);
}

TEST_F(PtyLine, IntervalTimeoutEndsTheReadAfterTheLastByte) {
    port.set_timeouts({5, 100, 100, 0, 0});
    std::thread line([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        line_sends({7, 8});
    });
    uint8_t buf[10];
    size_t got = 0;
    const auto start = Clock::now();
    EXPECT_EQ(port.read(buf, 10, got), 0);
    const double took = ms_since(start);
    line.join();
    EXPECT_EQ(got, 2u);
    EXPECT_GE(took, 25.0);  // 20 ms until the bytes, then 5 ms of silence
    EXPECT_LT(took, 40.0);   // far below the total of 1100 ms
}

TEST_F(PtyLine, DiscardThrowsAwayWhatHasArrived) {
    port.set_timeouts({2, 2, 2, 0, 0});
    line_sends({1, 2, 3});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(port.discard_input(), 0);
    uint8_t buf[3];
    size_t got = 0;
    EXPECT_EQ(port.read(buf, 3, got), 0);
    EXPECT_EQ(got, 0u);
}

TEST_F(PtyLine, LineSettingsReachTheOtherSide) {
    EXPECT_EQ(port.set_line({19200, 8, 1, 2}), 0);  // parity does not take on a pty, and that is fine
    termios t{};
    tcgetattr(master, &t);
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_EQ(port.set_line({14400, 8, 0, 1}), EINVAL);  // not a speed of the table
}

TEST_F(PtyLine, SecondOpenOfTheSamePortIsRefused) {
    PosixSerialPort other;
    EXPECT_EQ(other.open(path), EBUSY);
    EXPECT_FALSE(other.is_open());
}

TEST(PosixSerialPort, ClosedPortFailsWithBadHandle) {
    PosixSerialPort port;
    LineSettings line;
    uint8_t b = 0;
    size_t got = 0;
    EXPECT_EQ(port.get_line(line), EBADF);
    EXPECT_EQ(port.set_line(line), EBADF);
    EXPECT_EQ(port.set_timeouts({}), EBADF);
    EXPECT_EQ(port.discard_input(), EBADF);
    EXPECT_EQ(port.write(&b, 1), EBADF);
    EXPECT_EQ(port.read(&b, 1, got), EBADF);
    EXPECT_EQ(port.open("/nonexistent/port"), ENOENT);
}
