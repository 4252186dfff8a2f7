/*
 * Tests a request in a fixed order: unit address, allow list, write permission, size. The first
 * test that fails supplies the exception code, so a write to a unit not allowed is answered as an
 * unavailable path.
 */
#include "cli/serve_policy.h"

#include <algorithm>

#include "link/link_settings.h"
#include "session/forwarded_request.h"

std::optional<uint8_t> ServePolicy::refusal(const MbapRequest& request) const {
    // Broadcasts get no reply to pass back, and units above 247 are no device.
    const bool device_unit = request.unit >= kLowestDeviceAddress && request.unit <= kHighestDeviceAddress;
    if (!device_unit) return modbus_exception::gateway_path_unavailable;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), request.unit) == allowed.end())
        return modbus_exception::gateway_path_unavailable;
    // The function code is the first PDU byte, so the PDU must not be empty here.
    if (read_only && is_write_function(request.pdu[0])) return modbus_exception::illegal_function;
    if (!fits_exchange_buffers(request.pdu)) return modbus_exception::illegal_value;
    return std::nullopt;
}
