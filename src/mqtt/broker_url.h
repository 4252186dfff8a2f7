#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Where the readings are published: mqtt://[user@]host[:port][/prefix] or
// mqtts://… (TLS). The password never appears in the URL.
struct BrokerAddress {
    bool tls = false;
    std::string user;  // empty: no user name sent
    std::string host;  // without the brackets of an IPv6 address
    uint16_t port = 0;
    std::string prefix = "torem";

    // "mqtt://host:port", for messages: no user, no prefix.
    std::string text() const;
};

// Nothing, with error saying what is wrong and what is allowed, for a URL
// that is not of this form.
std::optional<BrokerAddress> parse_broker_url(const std::string& url, std::string& error);
