#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Modbus TCP's framing: a 7-byte header (transaction id, protocol id 0,
// length of what follows, unit id) before the PDU.
inline constexpr size_t kMbapHeader = 7;
// The length field counts the unit id and a PDU of at most 253 bytes.
inline constexpr size_t kLongestMbapLength = 254;

namespace modbus_exception {
inline constexpr uint8_t illegal_function = 0x01;
inline constexpr uint8_t illegal_value = 0x03;
inline constexpr uint8_t gateway_path_unavailable = 0x0A;
inline constexpr uint8_t gateway_target_failed = 0x0B;
}  // namespace modbus_exception

struct MbapRequest {
    uint16_t transaction = 0;
    uint8_t unit = 0;
    std::vector<uint8_t> pdu;
};

enum class MbapScan {
    incomplete,  // more bytes are needed
    request,     // a whole request was taken from the front of the bytes
    garbage,     // the header is not Modbus TCP: the client is dropped
};

// Takes the first whole request off the front of `bytes`, if there is one.
MbapScan take_request(std::vector<uint8_t>& bytes, MbapRequest& request);

std::vector<uint8_t> mbap_reply(uint16_t transaction, uint8_t unit, const std::vector<uint8_t>& pdu);
std::vector<uint8_t> exception_pdu(uint8_t function, uint8_t code);
