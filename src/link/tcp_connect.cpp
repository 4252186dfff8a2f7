#include "link/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Resolved {
    std::vector<sockaddr_storage> addresses;
    std::vector<socklen_t> lengths;
    int gai_error = 0;
};

// The resolver has no time-out of its own that a caller can set; it runs on
// a thread of its own, and a lookup that outlives the limit is left to finish
// there unheard.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    Resolved result;
};

bool resolve(const PortUrl& url, Clock::time_point deadline, Resolved& out) {
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host = url.host, service = std::to_string(url.port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* list = nullptr;
        Resolved r;
        r.gai_error = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
        for (addrinfo* a = list; a; a = a->ai_next) {
            sockaddr_storage s{};
            std::memcpy(&s, a->ai_addr, a->ai_addrlen);
            r.addresses.push_back(s);
            r.lengths.push_back(a->ai_addrlen);
        }
        if (list) freeaddrinfo(list);
        std::lock_guard lock(lookup->mutex);
        lookup->result = std::move(r);
        lookup->done = true;
        lookup->done_cv.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    if (!lookup->done_cv.wait_until(lock, deadline, [&] { return lookup->done; })) return false;
    out = std::move(lookup->result);
    return true;
}

TcpConnectResult failure(int error, std::string text) {
    TcpConnectResult r;
    r.error = error;
    r.error_text = std::move(text);
    return r;
}

// One address: the non-blocking connect waited out against the deadline.
int connect_one(const sockaddr_storage& address, socklen_t length, Clock::time_point deadline, int& fd_out) {
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ::close(fd);
            return ETIMEDOUT;
        }
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r > 0) break;
        if (r < 0) {
            const int e = errno;
            ::close(fd);
            return e;
        }
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    fd_out = fd;
    return 0;
}

}  // namespace

TcpConnectResult tcp_connect(const PortUrl& url, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    Resolved resolved;
    if (!resolve(url, deadline, resolved)) return failure(ETIMEDOUT, "name lookup timed out");
    if (resolved.gai_error != 0) {
        const int e = resolved.gai_error == EAI_SYSTEM ? errno : EHOSTUNREACH;
        return failure(e, gai_strerror(resolved.gai_error));
    }
    int last_error = EHOSTUNREACH;
    for (size_t i = 0; i < resolved.addresses.size(); ++i) {
        const auto start = Clock::now();
        int fd = -1;
        last_error = connect_one(resolved.addresses[i], resolved.lengths[i], deadline, fd);
        if (last_error == 0) {
            TcpConnectResult r;
            r.fd = fd;
            r.connect_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // A request is a few bytes that must leave at once.
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // The kernel's arrival time of each segment tells the round trip
            // of a reply apart from how late it was read.
            ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
            return r;
        }
        if (last_error == ETIMEDOUT) break;
    }
    return failure(last_error, std::strerror(last_error));
}
