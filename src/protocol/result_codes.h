#pragma once
#include <cstdint>
#include <string>

#include "link/exchange_buffers.h"

// Outcome of one exchange, 0 = valid reply. An exception reply passes its
// exception code through unchanged: 1, 3, 4, 5 and 10 arise only that way, as
// do codes above 12.
namespace rc {
inline constexpr uint8_t ok = 0;
inline constexpr uint8_t illegal_function = 1;
inline constexpr uint8_t illegal_address = 2;  // also a read range holding a register without meaning
inline constexpr uint8_t illegal_value = 3;
inline constexpr uint8_t device_error = 4;  // the device's own failure
inline constexpr uint8_t message_too_long = 5;
inline constexpr uint8_t crc_error = 6;
inline constexpr uint8_t wrong_address = 7;
inline constexpr uint8_t wrong_echo = 8;  // also a read reply of another length than asked
inline constexpr uint8_t wrong_function = 9;
inline constexpr uint8_t timeout = 10;
inline constexpr uint8_t no_answer = 11;
inline constexpr uint8_t aborted = 12;
}  // namespace rc

// UTF-8 text of a result code; codes above 12 (exception codes the device
// may pass through) get a text naming the code.
std::string result_text(unsigned code);
// result_text, then the received bytes in hex when anything was received.
std::string packet_dump(unsigned code, const TExchange& ex);
