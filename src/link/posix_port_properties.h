#pragma once
#include "link/port_properties.h"

class PosixSerialPort;

// What Linux reports about a serial port: its termios, the serial driver's
// TIOCGSERIAL information where the device gives it, the modem-control
// lines and the driver's queue counts. Devices that answer none of the
// driver queries (a pseudo-terminal) leave those fields 0.
class PosixPortProperties : public IPortProperties {
public:
    // The queries about "the link's port" go to the descriptor this port
    // holds at the time of the call.
    explicit PosixPortProperties(const PosixSerialPort& port) : port_(port) {}

    int get_comm_properties(COMMPROP& prop) override;
    int get_comm_state(DCB& dcb) override;
    int set_comm_state(const DCB& dcb) override;
    int setup_comm(uint32_t in_queue, uint32_t out_queue) override;
    int get_default_comm_config(const std::string& device_path, COMMCONFIG& config, uint32_t& size) override;

private:
    const PosixSerialPort& port_;
};
