#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "cli/line_queue.h"

struct Core;

// The line's side of `torem serve`: the reply a request gets from its
// device, as Modbus TCP bytes with the request's transaction id.
std::vector<uint8_t> answer_on_line(Core& core, const MbapRequest& request);

// Takes the queue's requests one at a time, in order, each to the line (or
// answered 0x0B when it waited longer than `queued`), until the queue closes
// or `halted` says the program ends; then closes the queue itself.
void serve_line(Core& core, LineQueue& queue, std::chrono::milliseconds queued, const std::function<bool()>& halted);
