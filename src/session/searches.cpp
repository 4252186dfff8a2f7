// The searches keep the caller busy from start to end and see the user only
// through the key query: Q ends the loop over the addresses after the
// current one, X abandons the search from inside a silent probe.
#include "session/searches.h"

#include <algorithm>

#include "link/speed_table.h"
#include "protocol/core.h"
#include "protocol/probe.h"
#include "protocol/result_codes.h"

namespace {
uint32_t speed_of(uint8_t code, uint32_t otherwise) { return code < speed_array.size() ? speed_array[code] : otherwise; }

int open_at_settings(Core& core) {
    const TLinkSettings& s = core.settings;
    return core.link.init_com_port_new(s.Com_port, s.baud, s.parity, s.stopbit, s.bytesize);
}
}  // namespace

std::vector<uint8_t> search_addresses(Core& core, AdrScor& adr_scor, SearchMode mode, ISearchView& view) {
    IKeyQuery& keys = core.link.platform().keys;
    keys.pressed_since_last_query(Key::Q);  // a press made before the search does not count

    for (unsigned n = kLowestDeviceAddress; n <= kHighestDeviceAddress; ++n) {
        const auto address = static_cast<uint8_t>(n);
        if (mode == SearchMode::number) {
            adr_scor[address] = probe_current_speed(core.master, address);
            view.address_probed(address, adr_scor[address]);
        } else {
            adr_scor[address] = scan_speeds(core.master, address);
            view.speeds_scanned(address, adr_scor[address]);
        }
        if (keys.pressed_since_last_query(Key::Q)) {
            view.stopped_after(address);
            break;
        }
    }
    view.loop_ended();

    std::vector<uint8_t> known;
    for (unsigned n = kLowestDeviceAddress; n <= kHighestDeviceAddress; ++n) {
        const auto address = static_cast<uint8_t>(n);
        if (adr_scor[address] == 0) continue;
        known.push_back(address);
        core.settings.sysnum = address;
        core.settings.baud = speed_of(adr_scor[address], core.settings.baud);
        open_at_settings(core);
        view.found_device_set(address);
    }
    view.summary(known);
    return known;
}

uint8_t first_known_address(const AdrScor& adr_scor) {
    const auto found = std::find_if(adr_scor.begin() + kLowestDeviceAddress, adr_scor.end(),
                                    [](uint8_t code) { return code != 0; });
    return found == adr_scor.end() ? 0 : static_cast<uint8_t>(found - adr_scor.begin());
}

uint8_t speed_search(Core& core, AdrScor& adr_scor, uint8_t address) {
    return adr_scor[address] = scan_speeds(core.master, address);
}

int use_speed(Core& core, uint8_t code) {
    core.settings.baud = speed_of(code, core.settings.baud);
    return open_at_settings(core);
}

bool answers(Core& core, uint8_t address) { return core.master.read_address(address) == rc::ok; }
