/*
 * One thread does all the relaying around a single poll() loop. Bytes read from either socket are
 * stamped with the time they fall due and queued by direction, and each pass sends whatever has
 * come due. The nearest due time sets the poll timeout, so waiting out a delay never stops the
 * thread from reading more. The constructor finishes all the listening setup before it starts the
 * thread; the destructor wakes the thread through a pipe and joins it.
 */
#include "latency_proxy.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
};

// One direction: what was read from `from`, waiting to be written to `to`.
struct Direction {
    // The two directions share their sockets: the `from` of one is the `to` of the other. Both are
    // -1 while no client is connected.
    int from = -1;
    int to = -1;
    std::deque<Held> held;
    bool closed = false;  // `from` ended; close `to` once everything held is out
};

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int connect_to(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

LatencyProxy::LatencyProxy(uint16_t target_port, std::chrono::milliseconds delay_each_way)
    : target_port_(target_port), delay_(delay_each_way) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // The port in the address is still 0, so bind() lets the system pick a free one, and
    // getsockname() writes the choice back into the same structure.
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, 4) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0 ||
        ::pipe2(wake_fds_, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("latency proxy: ") + std::strerror(errno));
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

LatencyProxy::~LatencyProxy() {
    // The byte's value does not matter; a readable pipe is what ends run(). The descriptors may be
    // closed only after the join, because the thread polls them until then.
    const char stop = 0;
    [[maybe_unused]] auto written = ::write(wake_fds_[1], &stop, 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_fds_[0]);
    ::close(wake_fds_[1]);
}

void LatencyProxy::run() {
    Direction up, down;  // client to gateway, gateway to client
    // Closing the two `from` sockets closes each socket exactly once, since the `to` fields name
    // the same two. The reset also drops anything still held.
    auto end_session = [&] {
        if (up.from >= 0) ::close(up.from);
        if (down.from >= 0) ::close(down.from);
        up = Direction{};
        down = Direction{};
    };
    for (;;) {
        const bool in_session = up.from >= 0;
        // The nearest moment some held chunk is due.
        int timeout = -1;
        for (Direction* d : {&up, &down})
            if (!d->held.empty()) {
                // The delay is the same for each chunk, so the front of a queue is its earliest.
                // Rounding up keeps poll() from waking just before the due time and spinning: 3.2
                // ms left gives a timeout of 4.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(d->held.front().due - Clock::now());
                const int ms = static_cast<int>(std::max<int64_t>(0, left.count()));
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
        // poll() skips negative descriptors. This leaves a second client waiting in the listen
        // queue during a session, and stops an ended socket, which stays readable forever, from
        // turning the wait into a busy loop.
        std::vector<pollfd> fds = {{wake_fds_[0], POLLIN, 0}, {in_session ? -1 : listen_fd_, POLLIN, 0},
                                   {up.closed ? -1 : up.from, POLLIN, 0}, {down.closed ? -1 : down.from, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                int on = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                const int gateway = connect_to(target_port_);
                if (gateway < 0) {
                    ::close(client);  // as a refused connection, one delay late
                } else {
                    up.from = down.to = client;
                    up.to = down.from = gateway;
                }
            }
            // The poll results predate the new session, so the loop starts over to build the list
            // with its sockets.
            continue;
        }
        for (size_t i = 2; i < 4; ++i) {
            Direction& d = i == 2 ? up : down;
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            uint8_t chunk[4096];
            const ssize_t n = ::read(d.from, chunk, sizeof chunk);
            if (n > 0)
                d.held.push_back({Clock::now() + delay_, std::vector<uint8_t>(chunk, chunk + n)});
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                d.closed = true;
        }
        for (Direction* d : {&up, &down}) {
            while (!d->held.empty() && d->held.front().due <= Clock::now()) {
                const std::vector<uint8_t>& bytes = d->held.front().bytes;
                [[maybe_unused]] auto sent = ::send(d->to, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                d->held.pop_front();
            }
        }
        // One side ending closes the whole session, but only once its last bytes have been
        // delivered with their full delay.
        if (in_session && ((up.closed && up.held.empty()) || (down.closed && down.held.empty()))) end_session();
    }
    end_session();
}
