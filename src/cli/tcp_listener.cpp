/*
 * Parses the text of a listen address, tells whether it is loopback and opens a listening socket
 * on it. Hosts are numeric throughout, so no step waits for a name lookup. parse_listen_address()
 * comes first, since open_listener() hands the host and port on as they are. A failure returns an
 * empty optional or -1 and fills error, which success leaves untouched.
 */
#include "cli/tcp_listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr int kBacklog = 64;

std::optional<unsigned> port_number(const std::string& text) {
    // With at most five digits std::stoul can neither throw nor overflow; 99999 gets through here
    // and is stopped by the range test.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned long n = std::stoul(text);
    if (n > 65535) return std::nullopt;
    return static_cast<unsigned>(n);
}

bool numeric_host(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}
}  // namespace

std::optional<ListenAddress> parse_listen_address(const std::string& text, std::string& error) {
    ListenAddress address;
    if (text.empty()) {
        error = "пустой адрес: допустимо [АДРЕС:]ПОРТ";
        return std::nullopt;
    }
    // A text without a colon is a port alone, and the host keeps its default.
    std::string port_text = text;
    if (!text.empty() && text.front() == '[') {
        // In [::1]:1502 the match is at index 4, so the host is the 3 characters from index 1 and
        // the port starts at index 6.
        const size_t close = text.find("]:");
        if (close == std::string::npos) {
            error = "«" + text + "»: адрес IPv6 пишется в скобках: [::1]:1502";
            return std::nullopt;
        }
        address.host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        address.host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    const std::optional<unsigned> port = port_number(port_text);
    // Splitting ::1:1502 at its last colon leaves ::1, which is a valid numeric host. A colon left
    // in the host therefore has to be caught separately as IPv6 without brackets.
    const bool bare_ipv6 = text.front() != '[' && address.host.find(':') != std::string::npos;
    if (!port || bare_ipv6 || !numeric_host(address.host)) {
        error = "«" + text + "»: допустимо [АДРЕС:]ПОРТ, адрес числом (127.0.0.1, 0.0.0.0, [::1]), порт 0..65535";
        return std::nullopt;
    }
    address.port = *port;
    return address;
}

bool is_loopback(const ListenAddress& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, address.host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

int open_listener(const ListenAddress& address, std::string& bound, std::string& error) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int e = getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found)) {
        error = gai_strerror(e);
        return -1;
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int reuse = 1;
    // Lets a restarted server bind while connections of the previous run linger in TIME_WAIT.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const bool listening = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, kBacklog) == 0;
    // Saved at once, because freeaddrinfo() and close() may change errno before the message is
    // made.
    const int reason = errno;
    freeaddrinfo(found);
    if (!listening) {
        if (fd >= 0) ::close(fd);
        error = std::strerror(reason);
        return -1;
    }
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // The system picks a port for 0 during bind(), so the number is read back from the socket,
    // while the host is shown as it was given.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    const unsigned port = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                                      : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    const bool v6 = local.ss_family == AF_INET6;
    bound = (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(port);
    return fd;
}
