/*
 * Turns port and host names into text that fits in one MQTT topic level or a client id, replacing
 * unsuitable bytes with '-'.
 */
#include "mqtt/line_topics.h"

namespace {
bool kept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

std::string replaced(const std::string& text) {
    std::string out;
    for (const char c : text) out += kept(c) ? c : '-';
    return out;
}
}  // namespace

std::string topic_safe_line(const std::string& port_name) {
    if (const std::size_t scheme = port_name.find("://"); scheme != std::string::npos) {
        std::string where = port_name.substr(scheme + 3);
        if (const std::size_t slash = where.find('/'); slash != std::string::npos) where.resize(slash);
        std::string host_port;
        for (const char c : where)
            if (c != '[' && c != ']') host_port += c == ':' ? '-' : c;
        return "gw-" + replaced(host_port);
    }
    const std::size_t slash = port_name.find_last_of('/');
    const std::string base = slash == std::string::npos ? port_name : port_name.substr(slash + 1);
    // A name ending in '/' leaves nothing, and "line" avoids an empty topic level.
    return base.empty() ? "line" : replaced(base);
}

// The line is part of the id because a broker disconnects a client when another connects with the
// same id.
std::string default_client_id(const std::string& host_name, const std::string& line) {
    return "torem-" + replaced(host_name) + "-" + line;
}
