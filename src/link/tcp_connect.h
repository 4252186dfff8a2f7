#pragma once
#include <chrono>
#include <string>

#include "link/port_url.h"

// The outcome of opening a TCP connection to a gateway.
struct TcpConnectResult {
    int fd = -1;              // non-blocking, close-on-exec, Nagle off; -1 on failure
    int error = 0;            // errno-style code on failure; ECANCELED when stopped
    std::string reason;       // what failed, in words for the user ("узел не найден"); empty when stopped
    double connect_ms = 0;    // from the first SYN to the connection: one round trip
};

// Resolves the host and connects to the first address that answers, all of
// it within `limit`: a host that does not resolve or does not answer costs
// no more than that. A readable `stop_fd` (-1: none) ends the lookup or the
// connect at once.
TcpConnectResult tcp_connect(const PortUrl& url, std::chrono::milliseconds limit, int stop_fd = -1);

// The words for a failed connection or a broken one, by its error code.
std::string connection_failure_words(int error, std::chrono::milliseconds limit);
