/*
 * Parses the broker's address from a URL and formats it back for messages. Parsing peels the text
 * from the outside in: scheme, prefix after the first slash, user before the last '@', then host
 * and port. The first part that breaks the form ends it with a message in error and no address.
 * Parts left out keep their defaults, the port's depending on the scheme.
 */
#include "mqtt/broker_url.h"

#include <algorithm>

namespace {
constexpr const char* kForm = "допустимо mqtt://[ИМЯ@]УЗЕЛ[:ПОРТ][/ПРЕФИКС] или mqtts://…";

// False for an empty text too. It also rules out the signs and leading spaces that std::stoul
// would accept.
bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A prefix is one or more topic levels: no wildcards, no empty level.
bool valid_prefix(const std::string& prefix) {
    if (prefix.empty() || prefix.find_first_of("#+") != std::string::npos) return false;
    return prefix.front() != '/' && prefix.back() != '/' && prefix.find("//") == std::string::npos;
}
}  // namespace

std::string BrokerAddress::text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<BrokerAddress> parse_broker_url(const std::string& url, std::string& error) {
    BrokerAddress address;
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        address.tls = true;
        rest = url.substr(8);
    } else {
        error = "«" + url + "»: " + kForm;
        return std::nullopt;
    }
    address.port = address.tls ? 8883 : 1883;
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) {
        std::string prefix = rest.substr(slash + 1);
        while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
        if (!prefix.empty()) {
            if (!valid_prefix(prefix)) {
                error = "«" + url + "»: префикс без #, + и пустых уровней";
                return std::nullopt;
            }
            address.prefix = prefix;
        }
    }
    // The last '@' separates the user, so a name may contain one itself: "a@b@host" gives user
    // "a@b" and host "host".
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        address.user = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (address.user.find(':') != std::string::npos) {
            error = "пароль в URL не принимается: задайте --mqtt-password-file или TOREM_MQTT_PASSWORD";
            return std::nullopt;
        }
    }
    std::string port_text;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            error = "«" + url + "»: " + kForm;
            return std::nullopt;
        }
        address.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "«" + url + "»: " + kForm;
                return std::nullopt;
            }
            port_text = after.substr(1);
            // An empty port_text means that no port was given. The "-" marks a colon with nothing
            // after it, which then fails the digit check instead of passing as the default port.
            if (port_text.empty()) port_text = "-";
        }
    } else {
        // An IPv6 address has to be in brackets: a bare "fe80::1" splits into host "fe80" and port
        // ":1", which is rejected below.
        const std::size_t colon = authority.find(':');
        address.host = authority.substr(0, colon);
        if (colon != std::string::npos) port_text = authority.substr(colon + 1).empty() ? "-" : authority.substr(colon + 1);
    }
    if (address.host.empty()) {
        error = "«" + url + "»: не задан узел брокера; " + kForm;
        return std::nullopt;
    }
    if (!port_text.empty()) {
        // The order matters: std::stoul throws on text without digits and on numbers too large for
        // it, so both checks come first. Five digits reach at most 99999, and the range check then
        // makes the cast to uint16_t lossless.
        if (!all_digits(port_text) || port_text.size() > 5 || std::stoul(port_text) < 1 || std::stoul(port_text) > 65535) {
            error = "«" + url + "»: порт брокера от 1 до 65535";
            return std::nullopt;
        }
        address.port = static_cast<uint16_t>(std::stoul(port_text));
    }
    return address;
}
