/*
 * Creates a pseudo-terminal, publishes its slave under a symbolic link, reads back the line
 * settings and writes replies byte by byte on a schedule. open has to succeed before the rest is
 * of use: it fills the two descriptors and, as its last step, the link path. The destructor
 * releases whatever open got hold of, so the error returns in open do no cleanup of their own.
 * params and send_paced both work on the master side.
 */
#include "pty_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

constexpr std::array<std::pair<speed_t, uint32_t>, 31> kSpeeds = {{
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
    {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
    {B0, 0},
}};

uint32_t speed_to_baud(speed_t speed) {
    for (const auto& [s, baud] : kSpeeds)
        if (s == speed) return baud;
    return 0;
}

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Fits clock_nanosleep with CLOCK_MONOTONIC because steady_clock on Linux counts from the same
// origin.
timespec to_timespec(MonoTime t) {
    const auto ns = std::chrono::duration_cast<Nanos>(t.time_since_epoch()).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// A link left by an earlier line (its pty, gone or not) may be taken over;
// one that the user made to anything else is theirs.
bool leads_to_pty_or_nothing(const std::string& link_path) {
    struct stat target {};
    // stat follows the link, so ENOENT here means a dangling one, which may be replaced.
    if (::stat(link_path.c_str(), &target) != 0) return errno == ENOENT;
    if (!S_ISCHR(target.st_mode)) return false;
    std::array<char, PATH_MAX> resolved{};
    if (::realpath(link_path.c_str(), resolved.data()) == nullptr) return false;
    return std::string(resolved.data()).rfind("/dev/pts/", 0) == 0;
}

}  // namespace

PtyLine::~PtyLine() {
    // Remove the link only while it still leads to this line: a later sim
    // may have taken the name over.
    if (!link_path_.empty()) {
        std::array<char, PATH_MAX> target{};
        const ssize_t n = ::readlink(link_path_.c_str(), target.data(), target.size() - 1);
        // readlink adds no terminating zero, so the string is built from the returned length.
        if (n > 0 && slave_name_ == std::string(target.data(), static_cast<size_t>(n))) ::unlink(link_path_.c_str());
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

std::string PtyLine::open(const std::string& link_path) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) return os_error("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return os_error("grantpt/unlockpt");
    std::array<char, PATH_MAX> name{};
    if (::ptsname_r(master_, name.data(), name.size()) != 0) return os_error("ptsname");
    slave_name_ = name.data();
    slave_ = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return os_error(slave_name_);

    // Raw 8-bit, 9600 bit/s, one stop bit until the tool sets its own.
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) return os_error("tcgetattr");
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // cfmakeraw leaves these two flags alone, and params reads them, so they are cleared by hand.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARODD);
    ::cfsetspeed(&tio, B9600);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0) return os_error("tcsetattr");

    struct stat st {};
    // lstat looks at the link itself, so a regular file or directory under this name is refused,
    // not removed.
    if (::lstat(link_path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return link_path + ": exists and is not a symbolic link";
        if (!leads_to_pty_or_nothing(link_path))
            return link_path + ": is a symbolic link to something other than a pty; not replaced";
        if (::unlink(link_path.c_str()) != 0) return os_error("removing the stale link " + link_path);
    }
    if (::symlink(slave_name_.c_str(), link_path.c_str()) != 0) return os_error("symlink " + link_path);
    // Set only after the symlink call succeeded, so that after a failed open the destructor leaves
    // the name alone.
    link_path_ = link_path;
    return {};
}

LineParams PtyLine::params() const {
    termios tio{};
    LineParams line;
    // On failure the defaults go back with baud 0, the same as for a non-standard speed.
    if (::tcgetattr(master_, &tio) != 0) return line;
    line.baud = speed_to_baud(::cfgetospeed(&tio));
    line.stopbits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    line.odd = (tio.c_cflag & PARODD) != 0;
    return line;
}

size_t PtyLine::send_paced(const Bytes& bytes, MonoTime start, const DeviceLine& timing) const {
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each due time is counted from start. With 10-bit characters at 9600 bit/s, byte 0 is due
        // 1,041,666 ns after it and byte 7 is due 8,333,333 ns after it.
        const timespec due = to_timespec(start + timing.wire_time(i + 1));
        // The time is absolute, so a sleep cut short by a signal resumes towards the same moment.
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
        ssize_t n = 0;
        do {
            n = ::write(master_, &bytes[i], 1);
        } while (n < 0 && errno == EINTR);
        // A full buffer fails the non-blocking write at once; i is the number of bytes already
        // sent.
        if (n != 1) return i;
    }
    return bytes.size();
}
