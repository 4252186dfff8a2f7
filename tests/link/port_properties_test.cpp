// What Linux reports about a port, read through the port-properties
// interface on pseudo-terminals: the link's port on one, "COM1" on another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/posix_port_properties.h"
#include "link/posix_serial_port.h"
#include "support/open_descriptors.h"

namespace {

// Holds both ends of a pseudo-terminal open for its whole life, so the terminal outlives any port
// that opens and closes `path`. That held slave also counts as one open descriptor on the path,
// which the descriptor counts further down have to allow for.
struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        path = name;
        termios t{};
        tcgetattr(slave, &t);
        // Raw mode drops echo and line editing, so bytes written to the master can be read at once
        // without a newline. It also sets eight data bits and no parity, which the tests on an
        // otherwise untouched pair rely on.
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
    // On Linux a query on the master returns the settings of the slave, so the test sees what the
    // port did to the line without going through the port.
    termios settings() const {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
};

// Compares field by field because a termios may hold padding, which memcmp over the whole record
// would also compare. The speeds go through the accessors and so do not depend on where the
// platform stores them.
bool same_termios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetospeed(&a) == cfgetospeed(&b) &&
           cfgetispeed(&a) == cfgetispeed(&b);
}

// Compares every byte of the record, so a member that get_comm_state left unset or filled
// differently would show here even if no test names it.
bool same_dcb(const DCB& a, const DCB& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Members are built in this order and destroyed in reverse: `port` must exist before `properties`
// is given it, and it goes away while both ends of `line` are still open.
struct PortProperties : ::testing::Test {
    Pty line;
    PosixSerialPort port;
    PosixPortProperties properties{port};

    void SetUp() override {
        ASSERT_EQ(port.open(line.path), 0);
        // The order is baud, data bits, parity, stop bits. Two stop bits and 19200 baud are what
        // the tests below expect to read back.
        ASSERT_EQ(port.set_line({19200, 8, 0, 2}), 0);
    }
};

}  // namespace

// Uses its own port rather than the fixture, whose SetUp would open one. The 7 and the 4800 are
// markers: a query that touched its record before finding the port closed would overwrite them.
TEST(PortPropertiesClosed, EveryQueryAboutTheLinksPortFailsAndLeavesItsRecord) {
    PosixSerialPort port;
    PosixPortProperties properties(port);
    COMMPROP prop;
    prop.dwProvSpec1 = kCommPropInitialized;
    prop.wPacketLength = 7;
    DCB dcb;
    dcb.BaudRate = 4800;
    EXPECT_EQ(properties.get_comm_properties(prop), EBADF);
    EXPECT_EQ(properties.get_comm_state(dcb), EBADF);
    EXPECT_EQ(properties.set_comm_state(dcb), EBADF);
    EXPECT_EQ(properties.setup_comm(20, 0), EBADF);
    EXPECT_EQ(prop.wPacketLength, 7);
    EXPECT_EQ(prop.dwProvSpec1, kCommPropInitialized);
    EXPECT_EQ(dcb.BaudRate, 4800u);
}

TEST_F(PortProperties, StateComesFromTheTermiosOfThePort) {
    DCB dcb;
    ASSERT_EQ(properties.get_comm_state(dcb), 0);
    EXPECT_EQ(dcb.DCBlength, 28u);
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, 0);
    EXPECT_EQ(dcb.StopBits, dcb::TWOSTOPBITS);
    // 17, 19 and 4 are Ctrl-Q, Ctrl-S and Ctrl-D, the Linux defaults for the start, stop and
    // end-of-file characters. cfmakeraw leaves these slots alone, so they survive into the record.
    EXPECT_EQ(dcb.XonChar, 17);
    EXPECT_EQ(dcb.XoffChar, 19);
    EXPECT_EQ(dcb.EofChar, 4);
    // Raw and without flow control; a pseudo-terminal has no DTR or RTS to report.
    EXPECT_EQ(dcb.flags, dcb::fBinary);
    EXPECT_EQ(dcb.XonLim, 0);
    EXPECT_EQ(dcb.XoffLim, 0);
}

TEST_F(PortProperties, PropertiesOfATerminalWithoutSerialDriver) {
    ASSERT_EQ(::write(line.master, "abc", 3), 3);
    pollfd arrived{port.fd(), POLLIN, 0};  // the pty hands the bytes over in the background
    // Waits up to five seconds for input to show on the port's side. Without it the receive count
    // below could be taken while the queue is still empty.
    ASSERT_EQ(poll(&arrived, 1, 5000), 1);
    COMMPROP prop;
    prop.dwProvSpec1 = kCommPropInitialized;
    // A marker in a field that belongs to the caller; the last two checks show that a successful
    // query leaves both such fields as they were.
    prop.dwProvSpec2 = 5;
    ASSERT_EQ(properties.get_comm_properties(prop), 0);
    EXPECT_EQ(prop.wPacketLength, 64);
    EXPECT_EQ(prop.wPacketVersion, 2);
    EXPECT_EQ(prop.dwServiceMask, commprop::SP_SERIALCOMM);
    EXPECT_EQ(prop.dwProvSubType, commprop::PST_UNSPECIFIED);
    EXPECT_EQ(prop.dwProvCapabilities, commprop::PCF_TOTALTIMEOUTS | commprop::PCF_INTTIMEOUTS);
    // The missing driver information does not fail the query: it still returns 0, and the fields
    // that depend on it stay zero.
    EXPECT_EQ(prop.dwSettableParams, 0u) << "TIOCGSERIAL gives ENOTTY: not reported";
    EXPECT_EQ(prop.dwSettableBaud, 0u);
    EXPECT_EQ(prop.dwMaxBaud, 0u);
    EXPECT_EQ(prop.dwCurrentRxQueue, 3u) << "bytes waiting to be read";
    EXPECT_EQ(prop.dwCurrentTxQueue, 0u);
    EXPECT_EQ(prop.dwProvSpec1, kCommPropInitialized);
    EXPECT_EQ(prop.dwProvSpec2, 5u);
}

TEST_F(PortProperties, WritingBackWhatWasReadChangesNothing) {
    // Taken after SetUp, so it already holds the 19200 baud and two stop bits. The round trip
    // through the DCB has to rebuild the same flags, control characters and speeds.
    const termios before = line.settings();
    DCB dcb;
    ASSERT_EQ(properties.get_comm_state(dcb), 0);
    EXPECT_EQ(properties.set_comm_state(dcb), 0);
    EXPECT_TRUE(same_termios(before, line.settings()));
}

TEST_F(PortProperties, AWrittenStateReachesTheLineAndReadsBack) {
    DCB dcb;
    ASSERT_EQ(properties.get_comm_state(dcb), 0);
    dcb.BaudRate = 38400;
    dcb.StopBits = dcb::ONESTOPBIT;
    // The two directions map to separate termios bits: fOutX to IXON, which lets received
    // characters pause the output, and fInX to IXOFF, which lets the driver pause the sender.
    dcb.flags |= dcb::fOutX | dcb::fInX;
    // Differs from the default 17, so finding it in VSTART proves that the character was written
    // and not merely left there.
    dcb.XonChar = 0x21;
    ASSERT_EQ(properties.set_comm_state(dcb), 0);
    const termios t = line.settings();
    EXPECT_EQ(cfgetospeed(&t), B38400);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_TRUE((t.c_iflag & IXON) && (t.c_iflag & IXOFF));
    EXPECT_EQ(t.c_cc[VSTART], 0x21);
    DCB again;
    ASSERT_EQ(properties.get_comm_state(again), 0);
    // A full comparison also catches a field that the write accepted but the line did not keep.
    EXPECT_TRUE(same_dcb(again, dcb));
}

TEST_F(PortProperties, AStateLinuxCannotHoldIsRefusedAndChangesNothing) {
    const termios before = line.settings();
    DCB good;
    ASSERT_EQ(properties.get_comm_state(good), 0);
    // Each row spoils one field of a fresh copy of a state that was just read from the port, so
    // EINVAL can only come from that field. The lambdas capture nothing, which lets them convert
    // to a plain function pointer.
    struct Row {
        const char* what;
        void (*spoil)(DCB&);
    };
    const Row rows[] = {
        {"one and a half stop bits", [](DCB& d) { d.StopBits = dcb::ONE5STOPBITS; }},
        {"nine data bits", [](DCB& d) { d.ByteSize = 9; }},
        {"parity code 5", [](DCB& d) { d.Parity = 5; }},
        {"a speed termios has not", [](DCB& d) { d.BaudRate = 14400; }},
    };
    for (const Row& row : rows) {
        DCB bad = good;
        row.spoil(bad);
        EXPECT_EQ(properties.set_comm_state(bad), EINVAL) << row.what;
        // Checked inside the loop so that a change is reported under the row that caused it.
        EXPECT_TRUE(same_termios(before, line.settings())) << row.what;
    }
}

TEST_F(PortProperties, QueueSizesAreNotChangedOnLinux) {
    const termios before = line.settings();
    // The same arguments give EBADF on a closed port, so the check for an open port comes before
    // the refusal.
    EXPECT_EQ(properties.setup_comm(20, 0), ENOTSUP);
    EXPECT_TRUE(same_termios(before, line.settings()));
}

TEST_F(PortProperties, DefaultConfigurationOfAnotherPortOpensItOnlyForTheQuery) {
    Pty com1;
    termios t = com1.settings();
    // 4800 differs from the 19200 of the fixture's line, so the answer below can only have come
    // from the second terminal.
    cfsetspeed(&t, B4800);
    t.c_cflag |= CSTOPB;
    ASSERT_EQ(tcsetattr(com1.slave, TCSANOW, &t), 0);
    // Counted before the query, with the slave held by `com1` already in it. An equal count
    // afterwards means the query closed what it opened.
    const int held = descriptors_open_on(com1.path);

    COMMCONFIG config;
    // Goes in as the room the caller has and comes back as the size of the record, 52 bytes, of
    // which the DCB takes 28.
    uint32_t size = sizeof(COMMCONFIG);
    ASSERT_EQ(properties.get_default_comm_config(com1.path, config, size), 0);
    EXPECT_EQ(size, 52u);
    EXPECT_EQ(config.dwSize, 52u);
    EXPECT_EQ(config.wVersion, 1);
    EXPECT_EQ(config.dcb.DCBlength, 28u);
    EXPECT_EQ(config.dcb.BaudRate, 4800u);
    EXPECT_EQ(config.dcb.StopBits, dcb::TWOSTOPBITS);
    EXPECT_EQ(config.dcb.ByteSize, 8);
    EXPECT_EQ(config.dcb.flags, dcb::fBinary);
    EXPECT_EQ(descriptors_open_on(com1.path), held) << "closed again";
}

TEST_F(PortProperties, DefaultConfigurationOfTheLinksOwnPortAnswersWhileTheLinkHoldsIt) {
    // The link holds its port exclusively; the query still answers.
    COMMCONFIG config;
    uint32_t size = sizeof(COMMCONFIG);
    ASSERT_EQ(properties.get_default_comm_config(line.path, config, size), 0);
    EXPECT_EQ(config.dcb.BaudRate, 19200u);
    // A descriptor left behind by the query would make this 3.
    EXPECT_EQ(descriptors_open_on(line.path), 2) << "the test's slave and the link's port only";
}

TEST_F(PortProperties, DefaultConfigurationFailsForWhatIsNoPort) {
    std::string file = ::testing::TempDir() + "torem-not-a-port-XXXXXX";
    // mkstemp writes the final name over the X's in place, hence the writable data(). The
    // descriptor is closed straight away because only an existing regular file is needed.
    const int fd = mkstemp(file.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct Row {
        std::string path;
        uint32_t size;
        int error;
    };
    // One row for each way to fail: the path does not exist, it is no terminal, or it is a good
    // port but the caller's record is one byte short, 51 instead of 52.
    const Row rows[] = {
        {"/nonexistent/torem-com1", sizeof(COMMCONFIG), ENOENT},
        {file, sizeof(COMMCONFIG), ENOTTY},
        {line.path, sizeof(COMMCONFIG) - 1, ENOBUFS},
    };
    for (const Row& row : rows) {
        COMMCONFIG config;
        // A marker that shows the record is left alone on failure.
        config.dwSize = 99;
        uint32_t size = row.size;
        EXPECT_EQ(properties.get_default_comm_config(row.path, config, size), row.error) << row.path;
        EXPECT_EQ(config.dwSize, 99u) << row.path;
        if (row.error == ENOBUFS) {
            // Only a short buffer reports the needed size back, so a caller can retry with 52.
            EXPECT_EQ(size, sizeof(COMMCONFIG));
        }
    }
    std::remove(file.c_str());
}
