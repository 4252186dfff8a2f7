#pragma once
#include <optional>
#include <string>

// Where `torem serve` listens: "[ADDR:]PORT", the address numeric (IPv4, or
// IPv6 in brackets), 127.0.0.1 when only a port is given.
struct ListenAddress {
    std::string host = "127.0.0.1";
    unsigned port = 1502;
};

// Nothing, with error set to what is wrong, on a text that is not one.
std::optional<ListenAddress> parse_listen_address(const std::string& text, std::string& error);
// 127.0.0.0/8 and ::1: reachable from this machine only.
bool is_loopback(const ListenAddress& address);

// A non-blocking listening socket bound to the address; -1 with error set
// when it cannot be had. `bound` is "HOST:PORT" with the port the system
// gave (port 0 asks for any free one).
int open_listener(const ListenAddress& address, std::string& bound, std::string& error);
