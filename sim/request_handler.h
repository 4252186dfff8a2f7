#pragma once
#include <cstdint>
#include <vector>

#include "device_config.h"

using Bytes = std::vector<uint8_t>;

// Modbus exception codes the device gives.
namespace exception_code {
inline constexpr uint8_t illegal_function = 1;
inline constexpr uint8_t illegal_address = 2;
inline constexpr uint8_t illegal_value = 3;
}  // namespace exception_code

// Carries out one request frame (address byte to CRC, CRC already found
// good) on the device's registers and returns the reply frame with its CRC.
// Writes change the registers at once; the caller keeps what it needs of the
// old interface settings for sending this reply.
Bytes serve_request(DeviceConfig& device, const Bytes& frame);

// An exception reply to the request's address and function.
Bytes exception_reply(uint8_t address, uint8_t function, uint8_t code);

// Appends the CRC, low byte first.
void append_crc(Bytes& frame);

// A frame of at least four bytes whose last two are the CRC of the rest.
bool crc_good(const Bytes& frame);
