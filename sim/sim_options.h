#pragma once
#include <string>
#include <vector>

#include "device_config.h"

struct SimOptions {
    std::string link_path;
    std::string log_path;              // empty: no log
    double turnaround_ms = 1.0;        // request end to reply start
    bool request_wire = false;         // add the request's own wire time before the reply
    bool echo = false;                 // the line hands every byte the tool sends back to it
    std::vector<DeviceConfig> devices;
    bool help = false;
};

// Returns an empty string, or what is wrong with the command line.
std::string parse_options(const std::vector<std::string>& args, SimOptions& options);
