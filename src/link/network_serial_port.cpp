#include "link/network_serial_port.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "link/exchange_buffers.h"
#include "link/precise_timers.h"
#include "link/tcp_connect.h"

namespace {

// A gateway that neither connects nor refuses within this long is given up.
constexpr std::chrono::milliseconds kConnectLimit{3000};
// A read with no total limit configured still gives up after this long.
constexpr int64_t kLongestReadNs = 10'000'000'000;
constexpr int64_t kSendLimitNs = 2'000'000'000;
// How long the requests after a told failure fail at once: longer than the
// steps of one action take back to back, shorter than a user's next click.
constexpr int64_t kHoldOffNs = 500'000'000;
// What one discard takes at most: a peer that sends faster than this is
// read keeps talking.
constexpr size_t kDiscardLimitBytes = 4096;
// One receive from the socket; a reply is far shorter.
constexpr size_t kReceiveChunk = 512;
// A pause inside a reply longer than this is no gap but other traffic.
constexpr double kLongestGapMs = 200;
// What the first request waits on top of its time-out while the path is
// unknown: a round trip across a continent.
constexpr double kFarPathMs = 200;

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

double ms_between(const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1000.0 + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

}  // namespace

NetworkSerialPort::~NetworkSerialPort() { drop_session(); }

int NetworkSerialPort::open(const std::string& url) {
    begin_call();
    open_ = false;
    const std::optional<PortUrl> parsed = parse_port_url(url);
    if (!parsed || parsed->kind != kind_) {
        drop_session();
        url_text_.clear();
        lost_ = true;
        fail("неверный адрес шлюза: " + url);
        return EINVAL;
    }
    if (url != url_text_) {
        drop_session();
        rtt_ = RoundTripEstimate{};  // another gateway
    }
    url_ = *parsed;
    url_text_ = url;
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
    lost_ = false;
    drop_session();
}

int NetworkSerialPort::get_line(LineSettings& line) {
    if (!open_) return EBADF;
    line = line_;
    return 0;
}

// The settings are kept even on a port whose set-up failed: a request that
// reconnects later sends them.
int NetworkSerialPort::set_line(const LineSettings& line) {
    if (line.baud == 0 || line.bytesize < 5 || line.bytesize > 8 || line.parity > 2 || line.stopbits < 1 ||
        line.stopbits > 2)
        return open_ ? EINVAL : EBADF;
    line_ = line;
    if (!open_) return EBADF;
    if (fd_ < 0) return ENOTCONN;
    return apply_line(line);
}

int NetworkSerialPort::set_timeouts(const PortTimeouts& timeouts) {
    timeouts_ = timeouts;
    return open_ ? 0 : EBADF;
}

// Drops what has arrived so far; the session's own failures are left for the
// request that follows, which reconnects.
int NetworkSerialPort::discard_input() {
    if (!open_) return EBADF;
    in_.clear();
    first_read_pending_ = false;
    // A reply that comes after the link gave up on it still times the round
    // trip: it is the first part after its request.
    if (fd_ >= 0 && drain_socket() != 0) drop_session();
    timing_reply_ = false;
    return 0;
}

int NetworkSerialPort::write(const uint8_t* data, size_t n) {
    begin_call();
    if (url_text_.empty()) return EBADF;
    if (stop_requested(stop_)) return ECANCELED;
    if (!session_alive()) {
        // The rest of an action whose failure has been told goes nowhere.
        if (call_held_) {
            hold_until_ns_ = now_ns() + kHoldOffNs;
            return ENOTCONN;
        }
        if (const int e = reconnect()) return e;
    }
    int e = send_request(data, n);
    if (e == EPIPE || e == ECONNRESET) {
        // The gateway went away since the last exchange: once more on a new session.
        e = reconnect();
        if (e == 0) e = send_request(data, n);
    }
    if (e != 0 && e != ECANCELED && failure_told_) fail(connection_failure_words(e, kConnectLimit));
    if (e != 0 && e != ECANCELED) lost_ = true;
    if (e != 0) drop_session();
    return e;
}

int NetworkSerialPort::read(uint8_t* data, size_t n, size_t& got) {
    got = 0;
    if (!open_) return EBADF;
    const int64_t start = now_ns();
    double total_ms = static_cast<double>(int64_t{timeouts_.read_total_multiplier} * static_cast<int64_t>(n) +
                                          timeouts_.read_total_constant);
    double interval_ms = timeouts_.read_interval;
    if (total_ms > 0 && first_read_pending_) total_ms += first_read_extra_ms();
    if (total_ms > 0 && n > 1) total_ms += rtt_.reply_rest_extra_ms();
    // Until a reply has shown how this gateway passes its gaps on, the total
    // time-out alone ends a read.
    if (interval_ms > 0) interval_ms = rtt_.gaps_known() ? rtt_.byte_gap_ms(interval_ms) : 0;
    first_read_pending_ = false;
    const int64_t interval_ns = std::llround(interval_ms * 1e6);
    const int64_t total_deadline = start + (total_ms > 0 ? std::llround(total_ms * 1e6) : kLongestReadNs);
    int64_t deadline = total_deadline;
    for (;;) {
        const bool had = !in_.empty();
        while (got < n && !in_.empty()) {
            data[got++] = in_.front();
            in_.pop_front();
        }
        if (got == n) return 0;
        if (had && interval_ns > 0) deadline = std::min(total_deadline, now_ns() + interval_ns);
        // A cut line is silence, as a broken wire is.
        if (fd_ < 0) return 0;
        clock_gettime(CLOCK_REALTIME, &waiting_since_);
        const Wait w = wait_readable(deadline);
        if (w == Wait::stopped) return ECANCELED;
        if (w == Wait::timed_out) return 0;  // a time-out ends the read successfully
        if (const int e = receive_available()) {
            // Cut in the middle of a reply: what did come is kept, the cut is
            // told, and the rest of the reply is silence.
            connection_lost(e);
            return got > 0 ? 0 : e;
        }
    }
}

// A relay in front of the gateway (ssh -L and the like) answers the TCP
// connect itself, so until something has gone to the gateway and back the
// path may be far longer than the connect showed. The first request waits
// for a far path once, as TCP's first retransmission does; a reply that
// comes later still teaches the round trip when the next request clears it.
double NetworkSerialPort::first_read_extra_ms() {
    const double extra = rtt_.first_read_extra_ms();
    if (rtt_.path_timed() || far_path_waited_) return extra;
    far_path_waited_ = true;
    return std::max(extra, kFarPathMs);
}

std::optional<std::string> NetworkSerialPort::untold_failure() {
    if (failure_told_) return std::string{};
    failure_told_ = true;
    hold_from_next_call_ = true;
    return failure_;
}

int NetworkSerialPort::send_raw(const std::vector<uint8_t>& bytes) {
    if (stop_requested(stop_)) return ECANCELED;
    if (fd_ < 0) return ENOTCONN;
    size_t done = 0;
    const int64_t deadline = now_ns() + kSendLimitNs;
    while (done < bytes.size()) {
        const ssize_t w = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w > 0) {
            acknowledge_at_once();
            done += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return errno;
        const int64_t left_ms = (deadline - now_ns()) / 1'000'000;
        if (left_ms <= 0) return ETIMEDOUT;
        pollfd p[2] = {{fd_, POLLOUT, 0}, {stop_ ? stop_->fd() : -1, POLLIN, 0}};
        ::poll(p, 2, static_cast<int>(std::min<int64_t>(left_ms, 100)));
        if (stop_requested(stop_)) return ECANCELED;
    }
    return 0;
}

// TCP on this side delays its acknowledgements (by 40 ms on Linux) while
// the session looks like request and answer; a gateway whose TCP holds
// small segments until the last one is acknowledged (Nagle: ser2net's
// default) would then hold the rest of a reply that long. The kernel keeps
// the quick mode only until its next send or receive, so it is asked for
// after each.
void NetworkSerialPort::acknowledge_at_once() const {
    int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

int NetworkSerialPort::receive_until(int64_t deadline_ns, const std::function<bool()>& done) {
    for (;;) {
        if (done()) return 0;
        if (fd_ < 0) return ENOTCONN;
        const Wait w = wait_readable(deadline_ns);
        if (w == Wait::stopped) return ECANCELED;
        if (w == Wait::timed_out) return ETIMEDOUT;
        if (const int e = receive_available()) {
            drop_session();
            return e;
        }
    }
}

void NetworkSerialPort::notice(const std::string& text) {
    if (sink_) sink_("шлюз " + url_.address() + ": " + text);
}

// Told once: the same failure again while its hold lasts is the same event.
void NetworkSerialPort::fail(const std::string& reason) {
    const std::string text = url_text_.empty() ? reason : "шлюз " + url_.address() + ": " + reason;
    if (text == failure_ && failure_told_ && call_held_) {
        hold_until_ns_ = now_ns() + kHoldOffNs;
        return;
    }
    failure_ = text;
    failure_told_ = false;
}

void NetworkSerialPort::begin_call() {
    if (hold_from_next_call_) {
        hold_from_next_call_ = false;
        hold_until_ns_ = now_ns() + kHoldOffNs;
    }
    call_held_ = now_ns() < hold_until_ns_;
}

// Waits for input on the session until the deadline or the stop.
NetworkSerialPort::Wait NetworkSerialPort::wait_readable(int64_t deadline_ns) const {
    use_precise_timers();
    for (;;) {
        if (stop_requested(stop_)) return Wait::stopped;
        const int64_t left = deadline_ns - now_ns();
        if (left <= 0) return Wait::timed_out;
        timespec ts{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_ ? stop_->fd() : -1, POLLIN, 0}};
        const int r = ppoll(p, 2, &ts, nullptr);
        if (r > 0 && (p[1].revents & POLLIN)) return Wait::stopped;
        if (r > 0) return Wait::readable;
        if (r < 0 && errno != EINTR) return Wait::readable;  // the receive reports the error
    }
}

int NetworkSerialPort::connect_session() {
    if (stop_requested(stop_)) return ECANCELED;
    TcpConnectResult c = tcp_connect(url_, kConnectLimit, stop_ ? stop_->fd() : -1);
    if (c.fd < 0) {
        if (c.error != ECANCELED) {
            fail(c.reason);
            lost_ = true;
        }
        return c.error;
    }
    fd_ = c.fd;
    lost_ = false;
    talking_ = false;
    rtt_.add_connect_time(c.connect_ms);
    reset_protocol();
    if (const int e = start_session()) {
        drop_session();
        return e;
    }
    hold_until_ns_ = 0;
    return 0;
}

void NetworkSerialPort::drop_session() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    in_.clear();
}

// Takes in what one receive gives without waiting; fails when the gateway
// has closed the connection or it broke. Whatever the socket holds beyond
// that waits there until the link asks for more.
int NetworkSerialPort::receive_available() {
    if (fd_ < 0) return ENOTCONN;
    std::vector<uint8_t> data;
    size_t raw = 0;
    const int e = receive_chunk(data, raw);
    in_.insert(in_.end(), data.begin(), data.end());
    return e;
}

// One receive: its data bytes (Telnet taken apart) and their arrival timed;
// raw_bytes 0 when the socket held nothing.
// The first data after a request times the round trip; later parts of the
// reply time its gaps.
int NetworkSerialPort::receive_chunk(std::vector<uint8_t>& data, size_t& raw_bytes) {
    raw_bytes = 0;
    for (;;) {
        uint8_t raw[kReceiveChunk];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec io{raw, sizeof raw};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t r = ::recvmsg(fd_, &m, MSG_DONTWAIT);
        timespec taken{};
        clock_gettime(CLOCK_REALTIME, &taken);
        if (r > 0) acknowledge_at_once();
        if (r == 0) return ECONNRESET;
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            return errno;
        }
        raw_bytes = static_cast<size_t>(r);
        take_bytes(raw, raw_bytes, data);
        if (data.empty()) return 0;
        // The kernel's arrival time, not when it was read.
        timespec arrived = taken;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                std::memcpy(&arrived, CMSG_DATA(c), sizeof arrived);
        // What arrived before the request left cannot answer it: the late
        // end of an earlier reply, which a wire would have ended sooner.
        if (!time_reply_part(data.size(), arrived, taken)) data.clear();
        return 0;
    }
}

bool NetworkSerialPort::time_reply_part(size_t bytes, const timespec& arrived, const timespec& taken) {
    const auto on_line = [&](size_t n) {
        return line_time_ms(n, line_.baud, line_.bytesize, line_.parity, line_.stopbits);
    };
    const bool before_request = ms_between(request_sent_, arrived) < 0;
    if (timing_reply_ && !before_request) {
        // The reply's first part: its arrival less what a wire takes too
        // (the request on the line, the silence of 3.5 characters that ends
        // it for the device, the bytes of the part, which the gateway had to
        // read off the line before it could send them) is the network's share.
        timing_reply_ = false;
        rtt_.add_reply(ms_between(request_sent_, arrived) - on_line(request_size_ + bytes) - 3.5 * on_line(1));
        if (bytes > 1) rtt_.add_whole_part();
        in_reply_ = true;
    } else if (in_reply_) {
        // The gateway may hold a part until the one before it is acknowledged,
        // which happens as it is taken: the silence counts from then. A part
        // that came while the link paused between reads may have been held
        // for this side's delayed acknowledgement: its silence is a bound.
        const double silence = ms_between(last_part_taken_, arrived);
        // A pause longer than any reply's is no gap in one: other traffic.
        if (silence < kLongestGapMs) rtt_.add_later_part(silence, ms_between(waiting_since_, arrived) >= 0);
    }
    last_part_taken_ = taken;
    return !before_request;
}

// Throws away what the socket holds, within a few kilobytes and a frame's
// time on the line; a peer still sending after that keeps the line talking,
// which is said once until a discard finds it quiet again.
int NetworkSerialPort::drain_socket() {
    const int64_t deadline =
        now_ns() + static_cast<int64_t>(line_time_ms(kBufferSize, line_.baud, line_.bytesize, line_.parity,
                                                     line_.stopbits) *
                                        1e6);
    size_t taken = 0;
    while (taken < kDiscardLimitBytes && now_ns() < deadline) {
        // The late end of the last reply still teaches its gap. Telnet
        // commands are answered still.
        std::vector<uint8_t> data;
        size_t raw = 0;
        if (const int e = receive_chunk(data, raw)) return e;
        if (raw == 0) {
            talking_ = false;
            return 0;
        }
        taken += raw;
    }
    if (!talking_)
        notice("линия не умолкает: за один сброс пришло " + std::to_string(taken) +
               " байт и ещё идут; обмен не удастся, пока она не замолчит");
    talking_ = true;
    return 0;
}

bool NetworkSerialPort::session_alive() {
    if (fd_ < 0) return false;
    if (receive_available() == 0) return true;
    drop_session();
    return false;
}

// A new session for the same URL, with the line settings sent again: the
// gateway forgot them with the old one (a raw one has its own).
int NetworkSerialPort::reconnect() {
    drop_session();
    if (const int e = connect_session()) return e;
    if (kind_ != PortUrl::Kind::raw)
        if (const int e = apply_line(line_)) {
            drop_session();
            return e;
        }
    open_ = true;
    return 0;
}

int NetworkSerialPort::send_request(const uint8_t* data, size_t n) {
    // Timed before it goes: a near peer's answer can arrive before send()
    // returns, and must not count as older than its request.
    timespec leaving{};
    clock_gettime(CLOCK_REALTIME, &leaving);
    if (const int e = send_raw(frame_data(data, n))) return e;
    request_sent_ = leaving;
    request_size_ = n;
    timing_reply_ = first_read_pending_ = true;
    return 0;
}

void NetworkSerialPort::connection_lost(int error) {
    fail(connection_failure_words(error, kConnectLimit));
    lost_ = true;
    drop_session();
}

std::optional<std::string> NetworkSerialPort::lost_connection() const {
    if (!lost_ || fd_ >= 0) return std::nullopt;
    return failure_;
}
