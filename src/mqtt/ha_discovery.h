#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mqtt/line_topics.h"

// One device as Home Assistant is told of it.
struct HaDevice {
    uint8_t address = 0;
    std::string name;     // UTF-8; the caller's choice (a user's name, the device's own, "адрес N")
    std::string version;  // UTF-8, empty when not read
};

struct RetainedConfig {
    std::string topic;
    std::string payload;  // JSON
};

// The retained discovery configs of one device under ha_prefix
// ("homeassistant"): sensors for percent, value, step and pulses, binary
// sensors for the keys K1 and K2, each reading its value from the device's
// state topic and available while both the line and the device are.
std::vector<RetainedConfig> discovery_configs(const std::string& ha_prefix, const LineTopics& topics,
                                              const HaDevice& device);

