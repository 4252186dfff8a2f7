#include "link/posix_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <utility>

#include "link/precise_timers.h"

namespace {

constexpr std::array<std::pair<uint32_t, speed_t>, 8> kSpeeds = {{
    {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
}};

// A read with no total limit configured still gives up after this long, so
// nothing can hang the window for good.
constexpr int64_t kLongestReadNs = 10'000'000'000;

bool to_speed(uint32_t baud, speed_t& out) {
    for (auto [b, s] : kSpeeds)
        if (b == baud) { out = s; return true; }
    return false;
}

uint32_t from_speed(speed_t s) {
    for (auto [b, sp] : kSpeeds)
        if (sp == s) return b;
    return 0;
}

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Waits for input until the monotonic deadline; true when there is some.
// Errors other than EINTR count as input, so the read that follows reports them.
bool wait_readable(int fd, int64_t deadline_ns) {
    for (;;) {
        int64_t left = deadline_ns - now_ns();
        if (left <= 0) return false;
        timespec ts{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        pollfd p{fd, POLLIN, 0};
        int r = ppoll(&p, 1, &ts, nullptr);
        if (r > 0) return true;
        if (r == 0) continue;  // re-check against the clock
        if (errno != EINTR) return true;
    }
}

bool same_line(const termios& a, const termios& b) {
    return cfgetospeed(&a) == cfgetospeed(&b) && (a.c_cflag & CSIZE) == (b.c_cflag & CSIZE) &&
           (a.c_cflag & CSTOPB) == (b.c_cflag & CSTOPB);
}

}  // namespace

PosixSerialPort::~PosixSerialPort() { close(); }

int PosixSerialPort::open(const std::string& device_path) {
    close();
    untold_.reset();
    // Only a terminal is a port. The path comes from the settings file, and a
    // regular file, a folder or a FIFO there must be neither opened for
    // writing nor written; links (/dev/serial/by-id/...) are followed.
    struct stat st {};
    if (::stat(device_path.c_str(), &st) != 0) return errno;
    if (!S_ISCHR(st.st_mode)) return ENOTTY;
    if (lock_.take(device_path, lock_folder_) != 0) {
        untold_ = "порт " + device_path + " занят: его держит " + holder_text(lock_.holder());
        return EBUSY;
    }
    // A holder that keeps no lock file is not known by name: the link's own
    // message stands.
    const int e = open_locked(device_path);
    if (e != 0) lock_.release();
    return e;
}

int PosixSerialPort::open_locked(const std::string& device_path) {
    struct stat st {};
    int fd = ::open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    // The path may have changed between the look and the open.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) {
        ::close(fd);
        return ENOTTY;
    }
    // The process's own controlling terminal (/dev/tty, or the user's pts by
    // name) is the user's session, not a line to a device.
    if (::tcgetsid(fd) >= 0) {
        ::close(fd);
        return ENOTTY;
    }
    // Not shared: a second program (or a second open of ours) gets EBUSY.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return e;
    }
    ioctl(fd, TIOCEXCL);
    // USB adapters hold received bytes back for their latency timer unless
    // asked not to; a driver that refuses is fine.
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &ss);
    }
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        // Put back at close: whatever else uses the terminal later finds it
        // as it was.
        settings_at_open_ = t;
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    fd_ = fd;
    return 0;
}

void PosixSerialPort::close() {
    if (fd_ >= 0) {
        if (settings_at_open_) tcsetattr(fd_, TCSANOW, &*settings_at_open_);
        settings_at_open_.reset();
        // The exclusive flag belongs to the device, not to this descriptor:
        // left set, it would refuse our own next open when another holder
        // (a pty's other side) keeps the device alive.
        ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
    lock_.release();
}

std::optional<std::string> PosixSerialPort::untold_failure() {
    std::optional<std::string> text = std::move(untold_);
    untold_.reset();
    return text;
}

int PosixSerialPort::get_line(LineSettings& line) {
    if (fd_ < 0) return EBADF;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return errno;
    line.baud = from_speed(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5: line.bytesize = 5; break;
        case CS6: line.bytesize = 6; break;
        case CS7: line.bytesize = 7; break;
        default: line.bytesize = 8; break;
    }
    line.parity = !(t.c_cflag & PARENB) ? 0 : (t.c_cflag & PARODD) ? 2 : 1;
    line.stopbits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return 0;
}

int PosixSerialPort::set_line(const LineSettings& line) {
    if (fd_ < 0) return EBADF;
    speed_t speed{};
    if (!to_speed(line.baud, speed)) return EINVAL;
    tcflag_t size = 0;
    switch (line.bytesize) {
        case 5: size = CS5; break;
        case 6: size = CS6; break;
        case 7: size = CS7; break;
        case 8: size = CS8; break;
        default: return EINVAL;
    }
    if (line.parity > 2 || line.stopbits < 1 || line.stopbits > 2) return EINVAL;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return errno;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= size;
    if (line.parity == 1) t.c_cflag |= PARENB;          // even
    if (line.parity == 2) t.c_cflag |= PARENB | PARODD; // odd
    if (line.stopbits == 2) t.c_cflag |= CSTOPB;
    if (tcsetattr(fd_, TCSANOW, &t) == 0) return 0;
    int e = errno;
    // A pseudo-terminal cannot hold parity and glibc then reports EINVAL
    // although speed, size and stop bits took; that is not a failure.
    termios now{};
    if (e == EINVAL && tcgetattr(fd_, &now) == 0 && same_line(now, t)) return 0;
    return e;
}

int PosixSerialPort::set_timeouts(const PortTimeouts& timeouts) {
    if (fd_ < 0) return EBADF;
    timeouts_ = timeouts;
    return 0;
}

int PosixSerialPort::discard_input() {
    if (fd_ < 0) return EBADF;
    return tcflush(fd_, TCIFLUSH) == 0 ? 0 : errno;
}

size_t PosixSerialPort::input_waiting() {
    int waiting = 0;
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
    return static_cast<size_t>(waiting);
}

int PosixSerialPort::write(const uint8_t* data, size_t n) {
    if (fd_ < 0) return EBADF;
    size_t done = 0;
    const int64_t deadline = now_ns() + kLongestReadNs;
    while (done < n) {
        ssize_t w = ::write(fd_, data + done, n - done);
        if (w > 0) { done += static_cast<size_t>(w); continue; }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return errno;
        if (now_ns() >= deadline) return ETIMEDOUT;
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 10);
    }
    return 0;
}

int PosixSerialPort::read(uint8_t* data, size_t n, size_t& got) {
    got = 0;
    if (fd_ < 0) return EBADF;
    use_precise_timers();
    const int64_t start = now_ns();
    const int64_t total_ms = int64_t{timeouts_.read_total_multiplier} * static_cast<int64_t>(n) +
                             timeouts_.read_total_constant;
    const int64_t total_deadline = start + (total_ms > 0 ? total_ms * 1'000'000 : kLongestReadNs);
    const int64_t interval_ns = int64_t{timeouts_.read_interval} * 1'000'000;
    int64_t deadline = total_deadline;
    while (got < n) {
        if (!wait_readable(fd_, deadline)) return 0;  // a time-out ends the read successfully
        ssize_t r = ::read(fd_, data + got, n - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
            if (interval_ns > 0) deadline = std::min(total_deadline, now_ns() + interval_ns);
            continue;
        }
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return r == 0 ? EIO : errno;
    }
    return 0;
}
