#pragma once
#include <chrono>
#include <string>

#include "link/port_url.h"

// The outcome of opening a TCP connection to a gateway.
struct TcpConnectResult {
    int fd = -1;              // non-blocking, close-on-exec, Nagle off; -1 on failure
    int error = 0;            // errno-style code on failure
    std::string error_text;   // the system's text for it (or the resolver's)
    double connect_ms = 0;    // from the first SYN to the connection: one round trip
};

// Resolves the host and connects to the first address that answers, all of
// it within `limit`: a host that does not resolve or does not answer costs
// no more than that.
TcpConnectResult tcp_connect(const PortUrl& url, std::chrono::milliseconds limit);
