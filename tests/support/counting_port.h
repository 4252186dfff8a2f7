#pragma once
#include <vector>

#include "link/serial_port.h"

// Passes every call on to a real port and notes the size of each read, so a
// test can tell how the exchange used the line.
class CountingPort : public ISerialPort {
public:
    explicit CountingPort(ISerialPort& real) : real_(real) {}
    std::vector<size_t> read_sizes;

    int open(const std::string& p) override { return real_.open(p); }
    void close() override { real_.close(); }
    bool is_open() const override { return real_.is_open(); }
    int get_line(LineSettings& l) override { return real_.get_line(l); }
    int set_line(const LineSettings& l) override { return real_.set_line(l); }
    int set_timeouts(const PortTimeouts& t) override { return real_.set_timeouts(t); }
    int discard_input() override { return real_.discard_input(); }
    size_t input_waiting() override { return real_.input_waiting(); }
    int write(const uint8_t* d, size_t n) override { return real_.write(d, n); }
    int read(uint8_t* d, size_t n, size_t& got) override {
        read_sizes.push_back(n);
        return real_.read(d, n, got);
    }

private:
    ISerialPort& real_;
};
