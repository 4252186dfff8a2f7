/*
 * Pairs a new termios port with a properties object bound to it, whatever name is given.
 */
#include "link/port_factory.h"

#include "link/posix_port_properties.h"
#include "link/posix_serial_port.h"

PortKit make_port_for(const std::string& /*name*/) {
    auto port = std::make_unique<PosixSerialPort>();
    auto properties = std::make_unique<PosixPortProperties>(*port);
    return PortKit{std::move(port), std::move(properties)};
}
