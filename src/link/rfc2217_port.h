#pragma once
#include <array>

#include "link/network_serial_port.h"
#include "link/telnet_codec.h"

// rfc2217://HOST:PORT: Telnet with the COM-PORT-OPTION. A new session offers
// the option (and binary transmission, so no byte is translated) and waits
// for the gateway to accept it; every set-up sends speed, data size, parity
// and stop size and waits for the gateway to confirm all four. Modem-control
// lines are left to the gateway: one with a pseudo-terminal behind it has
// none and never answers for them.
class Rfc2217Port : public NetworkSerialPort {
public:
    explicit Rfc2217Port(const StopSignal* stop = nullptr) : NetworkSerialPort(PortUrl::Kind::rfc2217, stop) {}

protected:
    void reset_protocol() override;
    void take_bytes(const uint8_t* raw, size_t n, std::vector<uint8_t>& data) override;
    std::vector<uint8_t> frame_data(const uint8_t* data, size_t n) override { return telnet_escape(data, n); }
    int start_session() override;
    int apply_line(const LineSettings& line) override;

private:
    void answer_negotiations();
    void take_com_port_answers();

    TelnetDecoder decoder_;
    enum class Offer { waiting, accepted, refused };
    Offer com_port_ = Offer::waiting;
    // The four set-up commands (1..4) the gateway has confirmed, as bits, and
    // the value it confirmed for each.
    unsigned confirmed_ = 0;
    std::array<uint32_t, 5> confirmed_values_{};
};
