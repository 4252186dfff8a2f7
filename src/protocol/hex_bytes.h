#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/exchange_buffers.h"

// Bytes as upper-case hex pairs with a blank between them: "05 03 02".
std::string hex_bytes(const uint8_t* bytes, size_t count);

// The frame in an exchange buffer (from index 1, at most what the buffer
// holds), each pair followed by a blank: what the monitor and the failure
// lines show.
std::string frame_hex(const std::array<uint8_t, kBufferSize>& buffer, unsigned count);

// Bytes a reception passed over before the frame, marked so
// ("[пропущено: 06 03]"); empty when there were none.
std::string skipped_hex(const std::vector<uint8_t>& skipped);
