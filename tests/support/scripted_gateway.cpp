/*
 * Plays misbehaving TCP peers on loopback. A ScriptedGateway opens its listener in the
 * constructor, then its own thread accepts a client, hands it to the test's script and closes it
 * when the script returns. The script works through Session, whose reads also go into a record
 * shared with the test thread under a mutex, while an atomic flag tells both loops and scripts to
 * end. BlackHole uses the same listener but accepts nobody. Scripts have to return once the flag
 * is set, because the destructor joins the thread.
 */
#include "scripted_gateway.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "link/telnet_codec.h"

namespace {

// The port stays 0 in the address, so bind picks a free one; getsockname then writes it back into
// the same struct. Clients can connect as soon as this returns, even before anybody calls accept.
int loopback_listener(int backlog, uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        throw std::runtime_error(std::string("listener: ") + std::strerror(errno));
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

// A time-out is no failure: it returns true with nothing appended, so callers can loop on short
// waits and still notice a stop. False also covers a poll or recv error.
bool ScriptedGateway::Session::receive(std::vector<uint8_t>& into, int ms) const {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, ms);
    if (stopping) return false;
    if (r <= 0) return r == 0;
    uint8_t buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    into.insert(into.end(), buf, buf + n);
    // The test may call received() while the script is still running on the gateway's thread.
    std::lock_guard lock(gateway.mutex_);
    gateway.received_.insert(gateway.received_.end(), buf, buf + n);
    return true;
}

bool ScriptedGateway::Session::receive_at_least(std::vector<uint8_t>& into, size_t n, int ms) const {
    const size_t start = into.size();
    // Only bytes added by this call count, not what the vector held before. The wait is cut into
    // 10 ms slices so that a stop is noticed soon: ms = 50 gives at most five calls.
    for (int waited = 0; into.size() - start < n && waited < ms; waited += 10)
        if (!receive(into, 10)) return false;
    return into.size() - start >= n;
}

// A client that has left gives false here; without MSG_NOSIGNAL the write would raise SIGPIPE and
// end the test process. A partial send counts as a failure too.
bool ScriptedGateway::Session::send(const std::vector<uint8_t>& bytes) const {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void ScriptedGateway::Session::stream_zeros() const {
    const std::vector<uint8_t> zeros(65536, 0);
    while (!stopping) {
        pollfd p{fd, POLLOUT, 0};
        // A client that stops reading leaves the socket unwritable; the 50 ms limit brings the
        // loop back to look at the flag.
        if (::poll(&p, 1, 50) <= 0) continue;
        // Writable may mean room for only part of the 64 KiB. A blocking send would wait for the
        // rest and could hang with the flag unseen, so it must not wait, and EAGAIN just means
        // another round.
        if (::send(fd, zeros.data(), zeros.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) return;
    }
}

ScriptedGateway::ScriptedGateway(Serve serve) : serve_(std::move(serve)) {
    // The listener comes before the thread, which reads listen_fd_ at once; if opening it throws,
    // no thread has been started.
    listen_fd_ = loopback_listener(4, port_);
    thread_ = std::thread([this] { run(); });
}

ScriptedGateway::~ScriptedGateway() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    // run() polls listen_fd_ until it ends, so the descriptor may be closed only after the join;
    // closed sooner, its number could be reused under the running loop.
    thread_.join();
    ::close(listen_fd_);
}

std::vector<uint8_t> ScriptedGateway::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void ScriptedGateway::run() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        Session session{fd, stopping_, *this};
        // Runs on this thread, so further clients wait in the listen queue until the script
        // returns.
        serve_(session);
        ::close(fd);
    }
}

std::vector<uint8_t> play_rfc2217_gateway(const ScriptedGateway::Session& s, const Rfc2217Confirmations& confirm) {
    using namespace telnet;
    TelnetDecoder decoder;
    std::vector<uint8_t> data;
    // A time-out leaves raw empty and the loop goes round again. If the client leaves first, the
    // result is empty.
    while (data.empty()) {
        std::vector<uint8_t> raw;
        if (!s.receive(raw, 20)) return data;
        decoder.feed(raw.data(), raw.size(), data);
        std::vector<uint8_t> answer;
        for (const auto& n : decoder.negotiations)
            if (n.verb == WILL && n.option == COM_PORT_OPTION) answer.insert(answer.end(), {IAC, DO, COM_PORT_OPTION});
        decoder.negotiations.clear();
        for (const auto& sub : decoder.subnegotiations) {
            if (sub.option != COM_PORT_OPTION || sub.payload.empty()) continue;
            // The first payload byte is the command and the rest its value. That value is echoed
            // as the confirmation unless confirm overrides it below.
            std::vector<uint8_t> value(sub.payload.begin() + 1, sub.payload.end());
            const uint8_t command = sub.payload[0];
            // The baud rate takes four bytes, high byte first: 9600 is 00 00 25 80.
            if (command == 1 && confirm.baud)
                value = {uint8_t(confirm.baud >> 24), uint8_t(confirm.baud >> 16), uint8_t(confirm.baud >> 8),
                         uint8_t(confirm.baud)};
            if (command == 2 && confirm.datasize) value = {confirm.datasize};
            if (command == 3 && confirm.parity) value = {confirm.parity};
            if (command == 4 && confirm.stopsize) value = {confirm.stopsize};
            // The gateway's answer to a command carries the command's number plus 100, so 1 is
            // confirmed as 101.
            answer.insert(answer.end(), {IAC, SB, COM_PORT_OPTION, uint8_t(command + 100)});
            // A value byte of 255 would otherwise be taken for IAC; a baud rate of 65535 contains
            // two.
            const std::vector<uint8_t> escaped = telnet_escape(value.data(), value.size());
            answer.insert(answer.end(), escaped.begin(), escaped.end());
            answer.insert(answer.end(), {IAC, SE});
        }
        decoder.subnegotiations.clear();
        // Answers still go out in the pass that brought the first data, before the loop ends.
        if (!answer.empty() && !s.send(answer)) return data;
    }
    return data;
}

BlackHole::BlackHole() {
    listen_fd_ = loopback_listener(0, port_);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port_);
    // Backlog 0 still queues one; two make sure the queue is full.
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect that finds the queue full would hold up the constructor.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        queued_.push_back(fd);
    }
    ::usleep(50'000);  // the handshakes of the queued ones complete
}

BlackHole::~BlackHole() {
    for (int fd : queued_) ::close(fd);
    ::close(listen_fd_);
}

long peak_memory_kb_since_last_call() {
    long peak = 0;
    std::ifstream status("/proc/self/status");
    // The prefix is six characters long; stol skips the blanks after it and stops at the unit, so
    // "VmHWM:  5120 kB" gives 5120. Without such a line the result is 0.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    // "5" starts the peak afresh at the current size.
    std::ofstream("/proc/self/clear_refs") << "5";
    return peak;
}
