#pragma once
#include <functional>
#include <string>
#include <vector>

#include "session/session_line.h"
#include "sim_process.h"

// The requests torem-sim heard, in order, as "05 03 08 00 00 01 87 EE".
std::vector<std::string> heard(const SimProcess& sim);

// What the device operations send for an action, on the same devices in
// process: the requests in order, without their speeds.
std::vector<std::string> session_wire(const std::vector<std::string>& devices,
                                      const std::function<void(SessionLine&)>& action);
