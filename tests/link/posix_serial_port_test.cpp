// The real port on a pseudo-terminal: the test plays the line on the master side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "link/posix_serial_port.h"

namespace {

using Clock = std::chrono::steady_clock;
// Milliseconds with their fraction; the steady clock keeps a change of the system time from
// upsetting the time-out checks.
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Opens a pseudo-terminal and the real port on its slave side. The test's own slave descriptor
// stays open too, so the master does not see a hang-up when the port closes. The port is closed
// first in TearDown, while the terminal whose settings it puts back still exists.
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
        // Set through the master but applied to the slave, before the port opens it.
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
    // Sends all bytes in one write, so no gap opens between them that an interval time-out could
    // take for the end. It returns void because ASSERT_EQ leaves the function with a plain return.
    void line_sends(std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> v(bytes);
        ASSERT_EQ(::write(master, v.data(), v.size()), static_cast<ssize_t>(v.size()));
    }
};

}  // namespace

// Time-outs of ten seconds: a read that returns sooner ended by its count.
TEST_F(PtyLine, ReadEndsAtTheRequestedCount) {
    // The order is read interval, read multiplier, read constant, then the two for writing. With
    // three bytes already sent, only reaching the count can end this read early.
    port.set_timeouts({10000, 0, 10000, 0, 0});
    line_sends({1, 2, 3});
    uint8_t buf[3];
    size_t got = 0;
    const auto start = Clock::now();
    EXPECT_EQ(port.read(buf, 3, got), 0);
    EXPECT_EQ(got, 3u);
    EXPECT_LT(ms_since(start), 10000.0) << "ended by a time-out";
}

TEST_F(PtyLine, SilentLineEndsTheReadAtTheTotalTimeout) {
    // The total is 10 ms for each of the 2 requested bytes plus 8, so 28 ms. The 2 ms interval
    // must not end the read, because it runs only once a byte has arrived.
    port.set_timeouts({2, 10, 8, 0, 0});
    uint8_t buf[2];
    // A value no read of two bytes can give, so the 0 below was written by the call.
    size_t got = 99;
    const auto start = Clock::now();
    EXPECT_EQ(port.read(buf, 2, got), 0);  // a time-out is not an error
    const double took = ms_since(start);
    EXPECT_EQ(got, 0u);
    // Only a lower bound is checked, since a busy machine may return late but the port must not
    // give up early.
    EXPECT_GE(took, 28.0);  // 10 x 2 + 8
}

// A total time-out of ten seconds: a read that returns sooner ended by the
// interval time-out after the last byte.
TEST_F(PtyLine, IntervalTimeoutEndsTheReadAfterTheLastByte) {
    port.set_timeouts({5, 0, 10000, 0, 0});
    Clock::time_point sent;
    // The bytes come only after about 20 ms of silence, well past the 5 ms interval, so an
    // interval counted from the start of the read would end it with nothing.
    std::thread line([this, &sent] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Taken before the write, so the measured time can be longer than the silence after the
        // bytes but not shorter, and the lower bound of 5 ms holds.
        sent = Clock::now();
        line_sends({7, 8});
    });
    uint8_t buf[10];
    size_t got = 0;
    EXPECT_EQ(port.read(buf, 10, got), 0);
    const auto ended = Clock::now();
    // Joining before `sent` is read makes the other thread's write to it visible; reading it
    // earlier would be a data race. The end time is taken before the join so that the join does
    // not add to it.
    line.join();
    EXPECT_EQ(got, 2u);
    const double after_bytes = std::chrono::duration<double, std::milli>(ended - sent).count();
    EXPECT_GE(after_bytes, 5.0) << "5 ms of silence after the bytes";
    EXPECT_LT(after_bytes, 10000.0) << "ended by the total time-out";
}

TEST_F(PtyLine, DiscardThrowsAwayWhatHasArrived) {
    // With nothing to read, the call below ends after 2 x 3 + 2 = 8 ms.
    port.set_timeouts({2, 2, 2, 0, 0});
    line_sends({1, 2, 3});
    // Gives the bytes time to cross the pseudo-terminal. Any that arrived after the discard would
    // be read as new input.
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
    // Asked through the master, so the check does not rely on the port's own report.
    tcgetattr(master, &t);
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_EQ(port.set_line({14400, 8, 0, 1}), EINVAL);  // not a speed of the table
}

TEST_F(PtyLine, SecondOpenOfTheSamePortIsRefused) {
    PosixSerialPort other;
    // The fixture's port already holds this path; the refused object must stay closed.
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
    // A failed open passes on the system's own error instead of the bad-handle error of the calls
    // above.
    EXPECT_EQ(port.open("/nonexistent/port"), ENOENT);
}

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakes/fake_platform.h"
#include "link/serial_link.h"

namespace {

// Binary mode keeps \r\n as it is, so the before and after comparison is exact to the byte.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// "COM1" may name any path; only a terminal is opened, and nothing else is
// written, truncated or left open. Links to a terminal keep working.
TEST(PortPaths, OnlyATerminalIsOpenedAndNothingElseIsWritten) {
    namespace fs = std::filesystem;
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/torem-ports-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string settings = dir + "/torem.ini";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // any row looks at it.
    std::ofstream(settings, std::ios::binary) << "[связь]\r\nНОМЕР=5\r\n";
    std::ofstream(dir + "/plain", std::ios::binary) << "some bytes";
    fs::create_directory(dir + "/folder");
    // Nothing holds the other end of this FIFO, so an ordinary blocking open for one direction
    // would hang the test.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
    fs::create_symlink(settings, dir + "/link-to-settings");

    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    fs::create_symlink(name, dir + "/by-id");

    const struct {
        const char* what;
        std::string path;
        bool opens;
    } rows[] = {
        {"the settings file itself", settings, false},
        {"a regular file", dir + "/plain", false},
        {"a link to the settings file", dir + "/link-to-settings", false},
        {"a directory", dir + "/folder", false},
        {"a FIFO", dir + "/fifo", false},
        {"a character device that is no terminal", "/dev/null", false},
        {"a missing path", dir + "/missing", false},
        {"a pty", name, true},
        {"a link to a pty", dir + "/by-id", true},
    };
    for (const auto& row : rows) {
        // is_regular_file follows links, so the row with the link to the settings file compares
        // the file behind it.
        const std::string before = fs::is_regular_file(row.path) ? contents(row.path) : "";
        FakePlatform fp;
        PosixSerialPort port;
        TLinkSettings ls;
        TExchange ex;
        // The row's path stands in for COM1. A new port, link and message list for each row keep
        // one failure from leaking into the next.
        SerialLink link(ls, ex, port, PortPaths{row.path, "/dev/null"}, fp.platform());
        // Opens the port, or fails to; the packet is then sent in either case, so a path wrongly
        // opened would also be written to.
        link.set_speed(2);
        ex.tx[1] = 5;
        link.send_packet(ex.tx, 8);
        EXPECT_EQ(port.is_open(), row.opens) << row.what;
        if (row.opens) {
            EXPECT_TRUE(fp.messages.shown.empty()) << row.what;
        } else {
            // The 9 is EBADF on Linux: after the refused open, sending fails on a closed port.
            // Both messages are expected, in that order.
            EXPECT_EQ(fp.messages.shown, (std::vector<std::string>{kMsgInitFailed, std::string(kMsgSendFailed) + "9"}))
                << row.what;
        }
        if (fs::is_regular_file(row.path)) {
            EXPECT_EQ(contents(row.path), before) << row.what;
        }
    }
    EXPECT_TRUE(fs::is_directory(dir + "/folder"));
    EXPECT_TRUE(fs::is_fifo(dir + "/fifo"));
    ::close(slave);
    ::close(master);
    fs::remove_all(dir);
}

// A terminal used as a port is handed back as it was found: a user's shell
// on it would otherwise be left raw.
TEST(PosixSerialPort, ClosingPutsBackTheTerminalSettingsOfTheOpen) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    // Turns on the settings a shell would use, so that raw mode is a visible change and putting
    // them back can be told from leaving them alone.
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_oflag |= OPOST | ONLCR;
    cfsetspeed(&before, B38400);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
    // Read back because the driver may adjust what it was asked for; the comparison needs what it
    // really stored.
    ASSERT_EQ(tcgetattr(slave, &before), 0);

    PosixSerialPort port;
    ASSERT_EQ(port.open(name), 0);
    // Changes the speed and stop bits as well, so the close has more to restore than the raw
    // flags: 38400 must return in place of 9600.
    ASSERT_EQ(port.set_line({9600, 8, 0, 2}), 0);
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & ICANON, 0u) << "raw while open";
    port.close();

    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    ::close(slave);
    ::close(master);
}

// The program's own controlling terminal, by either name, is never a port;
// another terminal is.
TEST(PosixSerialPort, ControllingTerminalIsRefused) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Done in a child because a process has one controlling terminal, and the test program must
    // not lose its own. The child reports by exit code, since a failed gtest check there would not
    // reach the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A session of its own whose controlling terminal is the pty.
        if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(10);
        PosixSerialPort port;
        // /dev/tty is another name for whatever terminal controls the process, so comparing path
        // names alone would not catch both this and the next case.
        if (port.open("/dev/tty") != ENOTTY) ::_exit(11);
        if (port.open(name) != ENOTTY) ::_exit(12);
        int other_master = -1, other_slave = -1;
        char other[128];
        if (openpty(&other_master, &other_slave, other, nullptr, nullptr) != 0) ::_exit(13);
        // Shows that the refusal concerns the controlling terminal only, and that the same port
        // object still opens after two refusals.
        if (port.open(other) != 0) ::_exit(14);
        port.close();  // _exit runs no destructor: the port's lock file would stay
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no session, 11: /dev/tty opened, 12: the pty by name opened, "
                                         "13/14: another pty refused";
    ::close(slave);
    ::close(master);
}
