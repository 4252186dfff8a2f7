#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct Core;

// A request that another program hands in (a Modbus TCP client's), carried
// to one device as an RTU frame over the core's link, paced, echo-checked
// and hunted for as every exchange of the tool, and its reply handed back.
// The request's function is not interpreted beyond the reply's length:
// functions the device does not know go out as they are, and the device's
// own exception reply comes back.
enum class ForwardResult {
    reply,        // a valid reply (or the device's exception reply) in `pdu`
    no_reply,     // nothing came from the device
    failed_check, // something came that is not this request's reply
    too_long,     // the request or its reply does not fit the exchange buffers
};

struct ForwardOutcome {
    ForwardResult result = ForwardResult::no_reply;
    std::vector<uint8_t> pdu;  // function code and data, without address and CRC
};

// The whole RTU frame (address to CRC) that answers `pdu` when the device
// carries it out, or nothing for functions whose reply length the request
// does not tell.
std::optional<size_t> expected_reply_frame(const std::vector<uint8_t>& pdu);

// Whether the request and the reply it asks for fit the exchange buffers
// (a frame of 61 bytes out, 62 back: reads of up to 28 registers).
bool fits_exchange_buffers(const std::vector<uint8_t>& pdu);

// Functions that change the device: coils, registers, masks.
bool is_write_function(uint8_t function);

ForwardOutcome forward_request(Core& core, uint8_t address, const std::vector<uint8_t>& pdu);
