#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A port name that is a network address instead of a device path:
// "rfc2217://HOST:PORT" (Telnet with the COM-PORT-OPTION, the gateway takes
// the line settings) or "socket://HOST:PORT" (raw bytes, the gateway keeps
// its own settings). HOST is a name, an IPv4 address or an IPv6 address in
// brackets.
struct PortUrl {
    enum class Kind { rfc2217, raw };
    Kind kind = Kind::raw;
    std::string host;  // without the brackets of an IPv6 address
    uint16_t port = 0;

    // "host:port" as people write it: "[::1]:2217" for an IPv6 address.
    std::string address() const;
};

// True when the name starts like a network port name, well formed or not:
// such a name is never a device path.
bool looks_like_port_url(const std::string& name);

// The URL, or nothing when the name is no well-formed network port name.
std::optional<PortUrl> parse_port_url(const std::string& name);
