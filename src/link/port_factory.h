#pragma once
#include <memory>
#include <string>

#include "link/port_properties.h"
#include "link/serial_port.h"

// A port of the kind its name asks for, with what the system reports about it.
struct PortKit {
    std::unique_ptr<ISerialPort> port;
    std::unique_ptr<IPortProperties> properties;  // queries go to `port`
};

// The one place that picks the port kind for a port name: today every name
// is a serial device opened through termios.
PortKit make_port_for(const std::string& name);
