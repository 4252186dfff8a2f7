/*
 * Splits a gateway URL into kind, host and port, and joins host and port back into an address. The
 * scheme is matched first, then the host is cut out in bracketed or plain form, and host and port
 * must each pass a check before a PortUrl is made. A failed step gives nullopt without a reason.
 */
#include "link/port_url.h"

#include <string_view>

namespace {

struct Scheme {
    std::string_view prefix;
    PortUrl::Kind kind;
};
constexpr Scheme kSchemes[] = {{"rfc2217://", PortUrl::Kind::rfc2217}, {"socket://", PortUrl::Kind::raw}};

const Scheme* scheme_of(std::string_view name) {
    for (const Scheme& s : kSchemes)
        if (name.substr(0, s.prefix.size()) == s.prefix) return &s;
    return nullptr;
}

std::optional<uint16_t> port_number(std::string_view text) {
    // Five digits at most keep the value within 99999, so it cannot overflow before the range
    // check; 00080 gives 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool host_name_ok(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host)
        if (c == ':' || c == '/' || c == '[' || c == ']' || c == '@' || static_cast<unsigned char>(c) <= ' ')
            return false;
    return true;
}

bool ipv6_text_ok(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.') return false;
    }
    // Without a colon, [abc]:80 is refused although its host is all hex digits.
    return host.find(':') != std::string_view::npos;
}

}  // namespace

std::string PortUrl::address() const {
    // parse_port_url stores an IPv6 host without brackets, so they go back on here.
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool looks_like_port_url(const std::string& name) { return scheme_of(name) != nullptr; }

std::optional<PortUrl> parse_port_url(const std::string& name) {
    const Scheme* scheme = scheme_of(name);
    if (!scheme) return std::nullopt;
    std::string_view rest = std::string_view(name).substr(scheme->prefix.size());
    std::string_view host;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        // In [::1]:80 close is 4, so the host is ::1 and the port text starts at 6.
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
        if (!ipv6_text_ok(host)) return std::nullopt;
    } else {
        // Splitting at the last colon leaves host ::1 from an unbracketed ::1:80, which
        // host_name_ok then refuses.
        const size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (!host_name_ok(host)) return std::nullopt;
    }
    const std::optional<uint16_t> number = port_number(port);
    if (!number) return std::nullopt;
    return PortUrl{scheme->kind, std::string(host), *number};
}
