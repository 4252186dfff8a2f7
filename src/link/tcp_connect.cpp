/*
 * Opens a TCP connection within one time limit that covers the name lookup and the addresses
 * tried. tcp_connect fixes the deadline, has the host resolved on a helper thread, then tries the
 * addresses in the resolver's order until one connects. Both stages wait in wait_for, which also
 * watches the stop descriptor, so a stop ends either. The outcome travels as a Wait, becomes an
 * errno code in error_of, and failure() adds the words for the user.
 */
#include "link/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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
    // Means something only when gai_error is EAI_SYSTEM.
    int system_error = 0;
};

// The resolver has no time-out of its own that a caller can set, and cannot
// be interrupted: it runs on a thread of its own, which says it is done on
// an event descriptor, so that the wait for it can also watch the stop. A
// lookup given up is left to finish there unheard.
struct Lookup {
    std::mutex mutex;
    Resolved result;
    int done_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Runs when the last of the two holders, waiter or resolver thread, lets go, so a late lookup
    // still writes to a descriptor that is its own.
    ~Lookup() {
        if (done_fd >= 0) ::close(done_fd);
    }
};

enum class Wait { ready, timed_out, stopped, failed };

// Waits until `fd` has the events, the stop descriptor is readable or the
// deadline passes.
Wait wait_for(int fd, short events, int stop_fd, Clock::time_point deadline) {
    for (;;) {
        // Rounded up: 0.4 ms left polls for 1 ms, where rounding down would give 0 and report the
        // time-out early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Wait::timed_out;
        pollfd p[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
        const int r = ::poll(p, stop_fd >= 0 ? 2 : 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Wait::failed;
        if (r == 0) continue;
        // Looked at first, so a stop wins when both descriptors are ready. An error or hang-up on
        // `fd` counts as ready; the caller finds out which it was.
        if (stop_fd >= 0 && (p[1].revents & POLLIN)) return Wait::stopped;
        return Wait::ready;
    }
}

Wait resolve(const PortUrl& url, Clock::time_point deadline, int stop_fd, Resolved& out) {
    auto lookup = std::make_shared<Lookup>();
    if (lookup->done_fd < 0) return Wait::failed;
    // The thread may outlive this call and `url`, so it holds copies of the host and port and its
    // own share of the lookup.
    std::thread([lookup, host = url.host, service = std::to_string(url.port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo* list = nullptr;
        Resolved r;
        r.gai_error = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
        // Taken at once, before the allocations below can change errno.
        r.system_error = errno;
        for (addrinfo* a = list; a; a = a->ai_next) {
            sockaddr_storage s{};
            std::memcpy(&s, a->ai_addr, a->ai_addrlen);
            r.addresses.push_back(s);
            r.lengths.push_back(a->ai_addrlen);
        }
        if (list) freeaddrinfo(list);
        // The result is stored before the event is written, so a woken waiter finds it complete.
        std::lock_guard lock(lookup->mutex);
        lookup->result = std::move(r);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(lookup->done_fd, &one, sizeof one);
    }).detach();
    const Wait w = wait_for(lookup->done_fd, POLLIN, stop_fd, deadline);
    if (w != Wait::ready) return w;
    std::lock_guard lock(lookup->mutex);
    out = std::move(lookup->result);
    return Wait::ready;
}

TcpConnectResult failure(int error, std::chrono::milliseconds limit) {
    TcpConnectResult r;
    r.error = error;
    // A stop is no failure to tell the user about, so its reason stays unset.
    if (error != ECANCELED) r.reason = connection_failure_words(error, limit);
    return r;
}

int error_of(Wait w) {
    switch (w) {
    case Wait::timed_out: return ETIMEDOUT;
    case Wait::stopped: return ECANCELED;
    // Uses the errno the failed call left, so connect_one converts before it closes the socket.
    // EIO replaces 0, which would read as success.
    case Wait::failed: return errno != 0 ? errno : EIO;
    case Wait::ready: break;
    }
    return 0;
}

// One address: the non-blocking connect waited out against the deadline.
int connect_one(const sockaddr_storage& address, socklen_t length, Clock::time_point deadline, int stop_fd,
                int& fd_out) {
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // EINPROGRESS is the normal answer of a non-blocking connect. One that succeeds at once takes
    // the same path, as its socket is already writable.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    if (const Wait w = wait_for(fd, POLLOUT, stop_fd, deadline); w != Wait::ready) {
        const int e = error_of(w);
        ::close(fd);
        return e;
    }
    // Writable means only that the attempt has ended; SO_ERROR tells whether it connected.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    // The caller owns the socket from here; each failure path above has closed it.
    fd_out = fd;
    return 0;
}

struct Words {
    int error;
    const char* words;
};
constexpr Words kWords[] = {
    {ECONNREFUSED, "соединение отвергнуто"},
    {EHOSTUNREACH, "узел недоступен"},
    {ENETUNREACH, "сеть недоступна"},
    {ECONNRESET, "шлюз разорвал соединение"},
    {EPIPE, "шлюз разорвал соединение"},
    {ECONNABORTED, "шлюз разорвал соединение"},
    {EADDRNOTAVAIL, "адрес шлюза недоступен с этой машины"},
    {EMFILE, "нет свободных дескрипторов"},
    {ENFILE, "нет свободных дескрипторов"},
};

}  // namespace

std::string connection_failure_words(int error, std::chrono::milliseconds limit) {
    if (error == ETIMEDOUT) {
        // Rounded up to whole seconds: a limit of 2500 ms is told as 3.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
        return "нет ответа шлюза за " + std::to_string(seconds) + " с";
    }
    for (const Words& w : kWords)
        if (w.error == error) return w.words;
    return "ошибка сети " + std::to_string(error);
}

TcpConnectResult tcp_connect(const PortUrl& url, std::chrono::milliseconds limit, int stop_fd) {
    const auto deadline = Clock::now() + limit;
    Resolved resolved;
    if (const Wait w = resolve(url, deadline, stop_fd, resolved); w != Wait::ready) return failure(error_of(w), limit);
    if (resolved.gai_error != 0) {
        if (resolved.gai_error == EAI_SYSTEM) return failure(resolved.system_error, limit);
        TcpConnectResult r = failure(EHOSTUNREACH, limit);
        // Replaces the words for EHOSTUNREACH, since here the name was not found rather than the
        // host unreachable.
        r.reason = "узел не найден";
        return r;
    }
    // Stands if the lookup succeeds with an empty list.
    int last_error = EHOSTUNREACH;
    for (size_t i = 0; i < resolved.addresses.size(); ++i) {
        // Started afresh for each address, so connect_ms leaves out the lookup and the addresses
        // that failed before.
        const auto start = Clock::now();
        int fd = -1;
        last_error = connect_one(resolved.addresses[i], resolved.lengths[i], deadline, stop_fd, fd);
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
        // The deadline is shared, so once it has passed the next address would have no time left.
        // Other errors, such as a refusal, go on to the next address, and the last one is
        // reported.
        if (last_error == ETIMEDOUT || last_error == ECANCELED) break;
    }
    return failure(last_error, limit);
}
