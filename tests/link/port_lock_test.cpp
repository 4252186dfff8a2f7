// The lock file beside the port's own flock: held while the port is open,
// gone when it closes, naming its holder to a second opener, and taken over
// from a process that is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "link/port_lock.h"
#include "link/posix_serial_port.h"

namespace {

std::string text_of(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The kernel's name for this process, which Linux cuts to 15 characters, so it can be shorter than
// the binary's file name.
std::string own_program() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// A pseudo-terminal stands in for the serial device: the port opens the slave's path, and a fresh
// folder for each test keeps its lock files apart.
struct LockedPty : ::testing::Test {
    int master = -1, slave = -1;
    std::string path;
    std::string folder;
    std::string lock_path;

    void SetUp() override {
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
        char dir[] = "/tmp/torem-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        folder = dir;
        lock_path = folder + "/" + lock_file_name(path);
    }
    void TearDown() override {
        ::close(slave);
        ::close(master);
        ::rmdir(folder.c_str());
        // rmdir fails on a folder that still holds a file, so a lock left behind outlasts the
        // clean-up above and is found here.
        EXPECT_FALSE(exists(lock_path)) << "a lock left behind";
    }
};

}  // namespace

TEST_F(LockedPty, TheLockHoldsTheOwnersPidWhileOpenAndGoesWithTheClose) {
    PosixSerialPort port;
    port.set_lock_folder(folder);
    ASSERT_EQ(port.open(path), 0);
    // The PID is right-aligned in ten columns and ends in a newline: 1234 is written after six
    // spaces, 11 bytes in all.
    EXPECT_EQ(text_of(lock_path), std::string(10 - std::to_string(::getpid()).size(), ' ') +
                                      std::to_string(::getpid()) + "\n");
    port.close();
    EXPECT_FALSE(exists(lock_path));
}

// Both ports belong to this process, so the holder named is the test itself.
TEST_F(LockedPty, ASecondOpenerIsToldWhoHoldsThePortOnceAndTheLinkKeepsItsMessagesAfter) {
    PosixSerialPort first, second;
    first.set_lock_folder(folder);
    second.set_lock_folder(folder);
    ASSERT_EQ(first.open(path), 0);
    EXPECT_EQ(second.open(path), EBUSY);
    EXPECT_EQ(second.untold_failure(),
              "порт " + path + " занят: его держит " + own_program() + " (PID " + std::to_string(::getpid()) + ")");
    EXPECT_EQ(second.untold_failure(), std::nullopt);
    EXPECT_TRUE(exists(lock_path)) << "the refused opener took the holder's lock away";
    first.close();
    EXPECT_EQ(second.open(path), 0);
    EXPECT_EQ(second.untold_failure(), std::nullopt);
}

// A lock file from a process that ended without removing it, and one from a
// live program that writes lock files without flock.
TEST_F(LockedPty, AStaleLockIsTakenOverAndALivePidWithoutFlockIsRespected) {
    // The child is reaped before its PID is used: until waitpid, a zombie still holds the PID and
    // would look alive to kill(pid, 0).
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    struct Row {
        pid_t recorded;
        int open_result;
    };
    for (const Row& row : {Row{gone, 0}, Row{live, EBUSY}}) {
        // The temporary stream closes at the end of this statement, so the PID is in the file
        // before open looks at it.
        std::ofstream(lock_path) << "      " << row.recorded << "\n";
        PosixSerialPort port;
        port.set_lock_folder(folder);
        EXPECT_EQ(port.open(path), row.open_result) << row.recorded;
        // A refused open leaves the other program's lock in place, so the test removes it;
        // otherwise TearDown would report it.
        if (row.open_result == EBUSY) {
            EXPECT_NE(port.untold_failure()->find("(PID " + std::to_string(live) + ")"), std::string::npos);
            ::unlink(lock_path.c_str());
        }
    }
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

// The leading /dev/ is dropped and a slash after it becomes an underscore. A symbolic link gives
// its target's name, so both names of a device lead to one lock.
TEST(LockFileName, FollowsLinksToTheDeviceAndFlattensFolders) {
    EXPECT_EQ(lock_file_name("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(lock_file_name("/dev/pts/3"), "LCK..pts_3");
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string link = "/tmp/torem-lock-link-" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(name, link.c_str()), 0);
    EXPECT_EQ(lock_file_name(link), lock_file_name(name));
    ::unlink(link.c_str());
    ::close(slave);
    ::close(master);
    EXPECT_EQ(holder_text({1234, "torem"}), "torem (PID 1234)");
    EXPECT_EQ(holder_text({1234, ""}), "PID 1234");
}
