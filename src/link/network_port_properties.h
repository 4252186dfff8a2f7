#pragma once
#include "link/port_properties.h"

class NetworkSerialPort;

// What is known about a line behind a gateway: the settings last sent to an
// RFC 2217 gateway, and that the port keeps its own read time-outs. Nothing
// else is reported across the network, and those fields stay 0. Writing the
// settings from the inspection window is refused: the link's set-up is what
// sends them.
class NetworkPortProperties : public IPortProperties {
public:
    explicit NetworkPortProperties(const NetworkSerialPort& port) : port_(port) {}

    int get_comm_properties(COMMPROP& prop) override;
    int get_comm_state(DCB& dcb) override;
    int set_comm_state(const DCB& dcb) override;
    int setup_comm(uint32_t in_queue, uint32_t out_queue) override;
    // For the port's own URL, the settings last sent; for any other name
    // nothing is known.
    int get_default_comm_config(const std::string& device_path, COMMCONFIG& config, uint32_t& size) override;

private:
    DCB known_state() const;
    const NetworkSerialPort& port_;
};
