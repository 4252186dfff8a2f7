/*
 * Wraps a non-blocking terminal descriptor, with all waiting done in poll() against a deadline.
 * read_count() is the one place that reads: it stamps bytes with their arrival time and returns
 * what it has on timeout. read_reply() builds on it to find the end of a reply by silence, and
 * exchange() puts a flush and a write in front. System errors other than interruptions and "try
 * again" are thrown with their errno text.
 */
#include "raw_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::array<std::pair<uint32_t, speed_t>, 9> kSpeeds = {{
    {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
}};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Rounds up so that poll() does not time out before the deadline, and stops at 0 because a
// negative timeout would make poll() wait forever.
int ms_until(RawPort::Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - RawPort::Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

RawPort::RawPort(const std::string& path, uint32_t baud, unsigned stopbits, unsigned parity) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) fail("open " + path);
    set_line(baud, stopbits, parity);
}

RawPort::~RawPort() {
    if (fd_ >= 0) ::close(fd_);
}

void RawPort::set_line(uint32_t baud, unsigned stopbits, unsigned parity) {
    // B0 marks "not found" here; passed on to the terminal it would mean hang up, so it must not
    // get past the check below.
    speed_t speed = B0;
    for (const auto& [b, s] : kSpeeds)
        if (b == baud) speed = s;
    if (speed == B0) throw std::runtime_error("RawPort: no termios speed for " + std::to_string(baud));
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) fail("tcgetattr");
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // Cleared first because the flags come from the current settings: without this, going from two
    // stop bits back to one would have no effect.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | PARODD);
    if (stopbits == 2) tio.c_cflag |= CSTOPB;
    if (parity == 1) tio.c_cflag |= PARENB;
    if (parity == 2) tio.c_cflag |= PARENB | PARODD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetspeed(&tio, speed);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0 && !(errno == EINVAL && parity != 0)) fail("tcsetattr");
}

void RawPort::discard_input() { ::tcflush(fd_, TCIFLUSH); }

void RawPort::write(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) fail("write");
        done += static_cast<size_t>(n);
    }
}

RawPort::Received RawPort::read_count(size_t count, std::chrono::milliseconds timeout) {
    Received got;
    const auto deadline = Clock::now() + timeout;
    std::array<uint8_t, 256> chunk{};
    while (got.bytes.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, ms_until(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) fail("poll");
        // A timeout is not an error: the caller gets the bytes so far and must check their number.
        if (r == 0) break;
        // Never asks for more than is still missing, so bytes beyond `count` stay in the port for
        // the next read.
        const ssize_t n = ::read(fd_, chunk.data(), std::min(chunk.size(), count - got.bytes.size()));
        const auto now = Clock::now();
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) fail("read");
        got.bytes.insert(got.bytes.end(), chunk.begin(), chunk.begin() + n);
        got.arrivals.insert(got.arrivals.end(), static_cast<size_t>(n), now);
    }
    return got;
}

RawPort::Bytes RawPort::read_reply(std::chrono::milliseconds first_byte, std::chrono::milliseconds gap) {
    Bytes reply = read_count(1, first_byte).bytes;
    if (reply.empty()) return reply;
    for (;;) {
        // Each pass collects for a whole `gap`, and the first empty one ends the reply. With the
        // default 25 ms, a short reply is therefore returned about 25 to 50 ms after its last
        // byte.
        const auto more = read_count(256, gap).bytes;
        if (more.empty()) return reply;
        reply.insert(reply.end(), more.begin(), more.end());
    }
}

RawPort::Bytes RawPort::exchange(const Bytes& request, std::chrono::milliseconds first_byte) {
    // Leftovers of an earlier reply must go before the request is sent, or they would be taken for
    // the start of this one.
    discard_input();
    write(request);
    return read_reply(first_byte);
}
