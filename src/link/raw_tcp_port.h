#pragma once
#include "link/network_serial_port.h"

// socket://HOST:PORT: the bytes of the line as they are. Speed, parity and
// stop bits are the gateway's own; a set-up only says so.
class RawTcpPort : public NetworkSerialPort {
public:
    explicit RawTcpPort(const StopSignal* stop = nullptr) : NetworkSerialPort(PortUrl::Kind::raw, stop) {}

protected:
    void take_bytes(const uint8_t* raw, size_t n, std::vector<uint8_t>& data) override {
        data.insert(data.end(), raw, raw + n);
    }
    std::vector<uint8_t> frame_data(const uint8_t* data, size_t n) override { return {data, data + n}; }
    int apply_line(const LineSettings&) override {
        notice("параметры линии заданы шлюзом");
        return 0;
    }
};
