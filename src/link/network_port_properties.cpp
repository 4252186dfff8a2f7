/*
 * Answers serial-port property queries for a network port from what the port object already holds;
 * nothing here sends to the gateway or waits for it. One helper builds the line state that both
 * the state query and the default-configuration query hand out. Results are errno values, 0 for
 * success, and on failure the caller's structure is left untouched.
 */
#include "link/network_port_properties.h"

#include <cerrno>

#include "link/network_serial_port.h"

using namespace commprop;

DCB NetworkPortProperties::known_state() const {
    DCB d;
    d.DCBlength = sizeof(DCB);
    d.flags = dcb::fBinary;  // bytes cross untranslated both ways
    // line_sent() returns 9600 baud, 8 bits even before anything was sent, so line_known() must be
    // asked first.
    if (port_.line_known()) {
        const LineSettings& line = port_.line_sent();
        d.BaudRate = line.baud;
        d.ByteSize = line.bytesize;
        d.Parity = line.parity;
        // StopBits is a Win32 code, not a count: a plain 1 would mean one and a half stop bits.
        d.StopBits = line.stopbits == 2 ? dcb::TWOSTOPBITS : dcb::ONESTOPBIT;
    }
    return d;
}

int NetworkPortProperties::get_comm_properties(COMMPROP& prop) {
    if (!port_.is_open()) return EBADF;
    COMMPROP p = prop;  // the provider-specific fields stay the caller's
    p.wPacketLength = sizeof(COMMPROP);
    p.wPacketVersion = 2;
    p.dwServiceMask = SP_SERIALCOMM;
    p.dwReserved1 = 0;
    p.dwMaxTxQueue = p.dwMaxRxQueue = 0;
    p.dwMaxBaud = 0;
    p.dwProvSubType = PST_UNSPECIFIED;
    p.dwProvCapabilities = PCF_TOTALTIMEOUTS | PCF_INTTIMEOUTS;
    const bool rfc2217 = port_.kind() == PortUrl::Kind::rfc2217;
    p.dwSettableParams = rfc2217 ? SP_PARITY | SP_BAUD | SP_DATABITS | SP_STOPBITS : 0;
    p.dwSettableBaud = rfc2217 ? BAUD_USER : 0;
    p.wSettableData = rfc2217 ? static_cast<uint16_t>(DATABITS_5 | DATABITS_6 | DATABITS_7 | DATABITS_8) : 0;
    p.wSettableStopParity =
        rfc2217 ? static_cast<uint16_t>(STOPBITS_10 | STOPBITS_20 | PARITY_NONE | PARITY_ODD | PARITY_EVEN) : 0;
    p.dwCurrentTxQueue = p.dwCurrentRxQueue = 0;
    prop = p;
    return 0;
}

int NetworkPortProperties::get_comm_state(DCB& d) {
    if (!port_.is_open()) return EBADF;
    d = known_state();
    return 0;
}

int NetworkPortProperties::set_comm_state(const DCB&) { return port_.is_open() ? ENOTSUP : EBADF; }

int NetworkPortProperties::setup_comm(uint32_t, uint32_t) { return port_.is_open() ? ENOTSUP : EBADF; }

int NetworkPortProperties::get_default_comm_config(const std::string& device_path, COMMCONFIG& config,
                                                   uint32_t& size) {
    // A caller passing size 0 gets ENOBUFS and the needed size, and can call again with it.
    if (size < sizeof(COMMCONFIG)) {
        size = sizeof(COMMCONFIG);
        return ENOBUFS;
    }
    COMMCONFIG c;
    c.dwSize = sizeof(COMMCONFIG);
    c.wVersion = 1;
    c.dwProviderSubType = PST_UNSPECIFIED;
    // The URL text outlives close(), so a match alone does not prove the port open.
    const bool own = port_.is_open() && device_path == port_.url_text();
    c.dcb = own ? known_state() : DCB{};
    if (!own) c.dcb.DCBlength = sizeof(DCB);
    config = c;
    size = sizeof(COMMCONFIG);
    return 0;
}
