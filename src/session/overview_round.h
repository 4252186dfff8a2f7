#pragma once
#include <cstdint>
#include <string>

#include "session/overview_device.h"

struct Core;
class ISessionObserver;

// One device's turn of the line overview: the port set to the device's own
// speed (as the searches set it), its measurement block read; a device that
// answers is asked its name, version and settings once, and its keys each
// turn when they are wanted. The decoding writes into the one device state;
// the device's row copies out what each valid reply decoded right after its
// check. Every exchange is shown to the observer.
class OverviewTurns {
public:
    OverviewTurns(Core& core, ISessionObserver& observer) : core_(core), observer_(observer) {}

    // Whatever the port was set to, the next turn sets its device's speed afresh.
    void forget_port_speed() { port_code_ = 0; }
    void set_read_keys(bool on) { read_keys_ = on; }
    bool read_keys() const { return read_keys_; }

    // False when the port could not be set up or has failed; failure() then says how.
    bool poll(OverviewDevice& device);
    const std::string& failure() const { return failure_; }

private:
    bool set_port_speed(uint8_t code);
    bool port_still_works();
    void read_measurement(OverviewDevice& device);
    void read_once(OverviewDevice& device);
    uint8_t read_text(uint8_t address, uint16_t first, uint16_t count, std::string& text);
    void read_keys_of(OverviewDevice& device);

    Core& core_;
    ISessionObserver& observer_;
    uint8_t port_code_ = 0;  // speed code the port is set to; 0 before the first set-up
    bool read_keys_ = false;
    std::string failure_;
};
