#pragma once
#include <cerrno>

#include "cli/stop_signals.h"
#include "link/exchange_observer.h"
#include "link/serial_port.h"

// The verb's port: once the verb halts, nothing more is written to the line
// and reads end at once with nothing, so the link's remaining steps run
// through in moments without a byte going out.
class HaltingPort : public ISerialPort {
public:
    HaltingPort(ISerialPort& port, const StopSignals& signals) : port_(port), signals_(signals) {}

    int open(const std::string& device_path) override { return port_.open(device_path); }
    void close() override { port_.close(); }
    bool is_open() const override { return port_.is_open(); }
    int get_line(LineSettings& line) override { return port_.get_line(line); }
    int set_line(const LineSettings& line) override { return port_.set_line(line); }
    int set_timeouts(const PortTimeouts& timeouts) override { return port_.set_timeouts(timeouts); }
    int discard_input() override { return port_.discard_input(); }
    size_t input_waiting() override { return port_.input_waiting(); }
    int write(const uint8_t* data, size_t n) override { return signals_.halted() ? ECANCELED : port_.write(data, n); }
    int read(uint8_t* data, size_t n, size_t& got) override {
        got = 0;
        return signals_.halted() ? 0 : port_.read(data, n, got);
    }
    // A gateway's failures keep their words on the command line too.
    std::optional<std::string> untold_failure() override { return port_.untold_failure(); }
    std::optional<std::string> lost_connection() const override { return port_.lost_connection(); }

private:
    ISerialPort& port_;
    const StopSignals& signals_;
};

// The trace as far as the line goes: after the halt nothing is written, so
// nothing is traced either.
class HaltingTrace : public IExchangeObserver {
public:
    HaltingTrace(IExchangeObserver& trace, const StopSignals& signals) : trace_(trace), signals_(signals) {}
    void request_sent(SerialLink& link, const uint8_t* frame, size_t length) override {
        if (!signals_.halted()) trace_.request_sent(link, frame, length);
    }
    void reply_received(SerialLink& link, const uint8_t* frame, size_t count, uint8_t link_status,
                        bool abandoned) override {
        trace_.reply_received(link, frame, count, link_status, abandoned);
    }
    void reply_checked(uint8_t result) override { trace_.reply_checked(result); }

private:
    IExchangeObserver& trace_;
    const StopSignals& signals_;
};
