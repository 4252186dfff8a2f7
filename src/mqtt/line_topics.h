#pragma once
#include <cstdint>
#include <string>

// The port's name as one topic level: "COM1", "ttyUSB0" for /dev/ttyUSB0,
// "gw-10.0.0.5-4001" for a gateway URL; anything but letters, digits, '.',
// '_' and '-' becomes '-'.
std::string topic_safe_line(const std::string& port_name);

// The topics of one line under a prefix.
struct LineTopics {
    std::string prefix;  // "torem"
    std::string line;    // topic-safe

    std::string device(uint8_t address) const { return prefix + "/" + line + "/" + std::to_string(address); }
    std::string state(uint8_t address) const { return device(address) + "/state"; }
    std::string availability(uint8_t address) const { return device(address) + "/availability"; }
    std::string stats(uint8_t address) const { return device(address) + "/stats"; }
    std::string status() const { return prefix + "/" + line + "/status"; }
};

// The client id without --mqtt-client-id: "torem-<host>-<line>".
std::string default_client_id(const std::string& host_name, const std::string& line);
