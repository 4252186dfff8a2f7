#include "link/network_serial_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link/tcp_connect.h"

namespace {

// A gateway that neither connects nor refuses within this long is given up.
constexpr std::chrono::milliseconds kConnectLimit{3000};
// A read with no total limit configured still gives up after this long.
constexpr int64_t kLongestReadNs = 10'000'000'000;
constexpr int64_t kSendLimitNs = 2'000'000'000;
constexpr const char* kClosedByGateway = "соединение закрыто шлюзом";

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

double ms_between(const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1000.0 + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

// Waits for input until the deadline; true when there is some (or an error
// for the receive to report).
bool wait_readable(int fd, int64_t deadline_ns) {
    for (;;) {
        const int64_t left = deadline_ns - now_ns();
        if (left <= 0) return false;
        timespec ts{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        pollfd p{fd, POLLIN, 0};
        const int r = ppoll(&p, 1, &ts, nullptr);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return true;
    }
}

}  // namespace

NetworkSerialPort::~NetworkSerialPort() { drop_session(); }

int NetworkSerialPort::open(const std::string& url) {
    open_ = false;
    const std::optional<PortUrl> parsed = parse_port_url(url);
    if (!parsed || parsed->kind != kind_) return EINVAL;
    if (url != url_text_) drop_session();
    url_ = *parsed;
    url_text_ = url;
    cut_ = false;
    first_read_pending_ = timing_reply_ = false;
    in_.clear();
    if (!session_alive()) {
        drop_session();
        if (const int e = connect_session()) return e;
    }
    in_.clear();
    open_ = true;
    return 0;
}

void NetworkSerialPort::close() { open_ = false; }

void NetworkSerialPort::disconnect() {
    open_ = false;
    drop_session();
}

int NetworkSerialPort::get_line(LineSettings& line) {
    if (!open_) return EBADF;
    line = line_;
    return 0;
}

int NetworkSerialPort::set_line(const LineSettings& line) {
    if (!open_) return EBADF;
    if (line.baud == 0 || line.bytesize < 5 || line.bytesize > 8 || line.parity > 2 || line.stopbits < 1 ||
        line.stopbits > 2)
        return EINVAL;
    line_ = line;
    if (fd_ < 0) return ENOTCONN;
    return apply_line(line);
}

int NetworkSerialPort::set_timeouts(const PortTimeouts& timeouts) {
    if (!open_) return EBADF;
    timeouts_ = timeouts;
    return 0;
}

// Drops what has arrived so far; the session's own failures are left for the
// request that follows, which reconnects once.
int NetworkSerialPort::discard_input() {
    if (!open_) return EBADF;
    if (fd_ >= 0 && receive_available() != 0) drop_session();
    in_.clear();
    timing_reply_ = first_read_pending_ = false;
    return 0;
}

int NetworkSerialPort::write(const uint8_t* data, size_t n) {
    if (!open_) return EBADF;
    if (cut_) return 0;
    int e = 0;
    if (!session_alive()) e = reconnect_once();
    if (e == 0) {
        e = send_request(data, n);
        if (e == EPIPE || e == ECONNRESET) {
            e = reconnect_once();
            if (e == 0) e = send_request(data, n);
            if (e == EPIPE || e == ECONNRESET) notice(kClosedByGateway);
        }
    }
    if (e) {
        drop_session();
        cut_ = true;
    }
    return e;
}

int NetworkSerialPort::read(uint8_t* data, size_t n, size_t& got) {
    got = 0;
    if (!open_) return EBADF;
    const int64_t start = now_ns();
    int64_t total_ms = int64_t{timeouts_.read_total_multiplier} * static_cast<int64_t>(n) +
                       timeouts_.read_total_constant;
    int64_t interval_ms = timeouts_.read_interval;
    if (total_ms > 0 && first_read_pending_) total_ms += rtt_.first_read_extra_ms();
    if (total_ms > 0 && n > 1) total_ms += rtt_.jitter_allowance_ms();
    if (interval_ms > 0) interval_ms += rtt_.jitter_allowance_ms();
    first_read_pending_ = false;
    const int64_t total_deadline = start + (total_ms > 0 ? total_ms * 1'000'000 : kLongestReadNs);
    int64_t deadline = total_deadline;
    for (;;) {
        const bool had = !in_.empty();
        while (got < n && !in_.empty()) {
            data[got++] = in_.front();
            in_.pop_front();
        }
        if (got == n) return 0;
        if (had && interval_ms > 0) deadline = std::min(total_deadline, now_ns() + interval_ms * 1'000'000);
        if (fd_ < 0) return cut_ ? 0 : ENOTCONN;
        if (!wait_readable(fd_, deadline)) return 0;  // a time-out ends the read successfully
        if (const int e = receive_available()) {
            connection_lost(e);
            return e;
        }
    }
}

int NetworkSerialPort::send_raw(const std::vector<uint8_t>& bytes) {
    if (fd_ < 0) return ENOTCONN;
    size_t done = 0;
    const int64_t deadline = now_ns() + kSendLimitNs;
    while (done < bytes.size()) {
        const ssize_t w = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return errno;
        if (now_ns() >= deadline) return ETIMEDOUT;
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return 0;
}

int NetworkSerialPort::receive_until(int64_t deadline_ns, const std::function<bool()>& done) {
    for (;;) {
        if (done()) return 0;
        if (fd_ < 0) return ENOTCONN;
        if (!wait_readable(fd_, deadline_ns)) return ETIMEDOUT;
        if (const int e = receive_available()) {
            drop_session();
            return e;
        }
    }
}

void NetworkSerialPort::notice(const std::string& text) {
    if (sink_) sink_("шлюз " + url_.address() + ": " + text);
}

int NetworkSerialPort::connect_session() {
    TcpConnectResult c = tcp_connect(url_, kConnectLimit);
    if (c.fd < 0) {
        notice(c.error_text);
        return c.error;
    }
    fd_ = c.fd;
    rtt_.add_connect_time(c.connect_ms);
    reset_protocol();
    if (const int e = start_session()) {
        drop_session();
        return e;
    }
    return 0;
}

void NetworkSerialPort::drop_session() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    in_.clear();
}

// Takes in everything the socket holds without waiting; fails when the
// gateway has closed the connection or it broke.
int NetworkSerialPort::receive_available() {
    if (fd_ < 0) return ENOTCONN;
    for (;;) {
        uint8_t raw[512];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec io{raw, sizeof raw};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t r = ::recvmsg(fd_, &m, MSG_DONTWAIT);
        if (r == 0) return ECONNRESET;
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            return errno;
        }
        std::vector<uint8_t> data;
        take_bytes(raw, static_cast<size_t>(r), data);
        if (data.empty()) continue;
        if (timing_reply_) {
            // The reply's first byte: its arrival less the time of the
            // request and of that byte on the line is the network's share.
            timing_reply_ = false;
            timespec arrived{};
            clock_gettime(CLOCK_REALTIME, &arrived);
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                    std::memcpy(&arrived, CMSG_DATA(c), sizeof arrived);
            rtt_.add_sample(ms_between(request_sent_, arrived) -
                            line_time_ms(request_size_ + 1, line_.baud, line_.bytesize, line_.parity, line_.stopbits));
        }
        in_.insert(in_.end(), data.begin(), data.end());
    }
}

bool NetworkSerialPort::session_alive() {
    if (fd_ < 0) return false;
    if (receive_available() == 0) return true;
    drop_session();
    return false;
}

int NetworkSerialPort::reconnect_once() {
    drop_session();
    if (const int e = connect_session()) return e;
    // The gateway forgot the line settings with the session; a raw one has its own.
    return kind_ == PortUrl::Kind::raw ? 0 : apply_line(line_);
}

int NetworkSerialPort::send_request(const uint8_t* data, size_t n) {
    const int e = send_raw(frame_data(data, n));
    if (e) {
        if (e != EPIPE && e != ECONNRESET) notice(std::strerror(e));
        return e;
    }
    clock_gettime(CLOCK_REALTIME, &request_sent_);
    request_size_ = n;
    timing_reply_ = first_read_pending_ = true;
    return 0;
}

void NetworkSerialPort::connection_lost(int error) {
    notice(error == ECONNRESET ? kClosedByGateway : std::strerror(error));
    drop_session();
}
