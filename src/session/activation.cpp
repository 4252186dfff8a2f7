/*
 * Opens the port at the PC side's speed and, once the address read succeeds, queries the device
 * for the view. That read is the gate: a failure there ends the activation before any speed is
 * remembered.
 */
#include "session/activation.h"

#include "protocol/core.h"
#include "protocol/result_codes.h"
#include "session/device_exchange.h"
#include "session/device_reads.h"
#include "session/device_view.h"

int set_up_port(Core& core) {
    const TLinkSettings& s = core.settings;
    core.link.set_speed(s.scor());
    core.link.set_last_init_result(core.link.init_com_port_new(s.Com_port, s.baud, s.parity, s.stopbit, s.bytesize));
    return core.link.last_init_result();
}

bool activate(Core& core, AdrScor& adr_scor, DeviceExchange& ex, IDeviceView& view) {
    set_up_port(core);
    const uint8_t address = core.settings.sysnum;
    if (core.master.read_address(address) != rc::ok) {
        view.address_read_failed();
        return false;
    }
    adr_scor[address] = core.settings.scor();
    // These results are not looked at, so a later failed read still leaves the activation true.
    full_query(ex, address, view);
    read_name(ex, address, view);
    read_version(ex, address, view);
    return true;
}
