#pragma once
#include <cstdint>
#include <vector>

#include "session/speed_memory.h"

struct Core;

// What a search shows as it goes; called between the probes, in the order
// the search makes them. Every step is optional: a caller that wants only the
// result passes a plain ISearchView.
class ISearchView {
public:
    virtual ~ISearchView() = default;
    // Number search: the address has been probed at the PC side's speed;
    // code is the speed code it answered at, 0 for none.
    virtual void address_probed(uint8_t /*address*/, uint8_t /*code*/) {}
    // Device search: the address has been tried at every speed; code as above.
    virtual void speeds_scanned(uint8_t /*address*/, uint8_t /*code*/) {}
    // Key Q has ended the loop after this address.
    virtual void stopped_after(uint8_t /*address*/) {}
    // The loop over the addresses is over, whether it ran to 247 or not.
    virtual void loop_ended() {}
    // The port has just been set to the speed of a device with a known speed,
    // in address order, which becomes the current device.
    virtual void found_device_set(uint8_t /*address*/) {}
    // Every address with a known speed, also one this search did not reach.
    virtual void summary(const std::vector<uint8_t>& /*addresses*/) {}
};

enum class SearchMode {
    number,  // every address at the PC side's speed
    device,  // every address at every speed
};

// The loop over the addresses 1..247 of the number or the device search,
// remembering each address's speed code; key Q ends it after the current
// address, key X abandons it from inside a silent probe (SearchAborted).
// Afterwards the port is set in turn to the speed of each address with a
// known speed, and the last of them becomes the current device (sysnum and
// the PC side's speed). Returns those addresses.
std::vector<uint8_t> search_addresses(Core& core, AdrScor& adr_scor, SearchMode mode, ISearchView& view);

// The lowest address with a known speed, 0 when there is none.
uint8_t first_known_address(const AdrScor& adr_scor);

// The speed search of one address over the six speeds, remembered for it;
// the speed code it answered at, 0 for none. Throws SearchAborted on key X.
uint8_t speed_search(Core& core, AdrScor& adr_scor, uint8_t address);

// The PC side takes the speed of a speed code and the port is set up at it.
// Returns the set-up's OS error code, 0 when it worked.
int use_speed(Core& core, uint8_t code);

// Whether the device at address answers an address read at the current set-up.
bool answers(Core& core, uint8_t address);
