#pragma once
#include <cstdint>
#include <string>
#include <vector>

class SimProcess;

// The requests the sim heard, as "05 03 08 00 00 01 87 EE", in order.
std::vector<std::string> requests_heard(const SimProcess& sim);
// Waits until the sim has heard `count` requests.
bool wait_requests(const SimProcess& sim, std::size_t count);

// The six reads of a full query of the device at `address`, in their order.
std::vector<std::vector<uint8_t>> full_query_frames(unsigned address);
std::vector<std::string> full_query_requests(unsigned address);
