/*
 * Runs one polling step, spending a full query only on an address that has a remembered speed and
 * has just answered. The full query's own result is dropped, so TickOutcome::read may cover failed
 * group reads.
 */
#include "session/polling_tick.h"

#include "link/serial_link.h"
#include "protocol/modbus_master.h"
#include "protocol/result_codes.h"
#include "session/device_exchange.h"
#include "session/device_reads.h"
#include "session/device_view.h"

TickOutcome polling_tick(DeviceExchange& ex, const AdrScor& adr_scor, uint8_t address, IDeviceView& view) {
    if (adr_scor[address] == 0) return TickOutcome::speed_unknown;
    if (ex.master().read_address(address) != rc::ok) {
        view.address_read_failed();
        return ex.master().link().port().lost_connection() ? TickOutcome::line_lost : TickOutcome::silent;
    }
    full_query(ex, address, view);
    return TickOutcome::read;
}
