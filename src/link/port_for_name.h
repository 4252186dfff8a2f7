#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "link/network_serial_port.h"
#include "link/port_properties.h"
#include "link/posix_port_properties.h"
#include "link/posix_serial_port.h"
#include "link/serial_port.h"

// The port for one name from section [порты]: "rfc2217://HOST:PORT" and
// "socket://HOST:PORT" give a network port, anything else a terminal device.
std::unique_ptr<ISerialPort> make_port_for(const std::string& name);
// The network port for a URL, or null when the name is no such URL. A stop,
// when given, ends its waits and its connecting.
std::unique_ptr<NetworkSerialPort> make_network_port_for(const std::string& name, const StopSignal* stop = nullptr);

// The link's one port when COM1 and COM2 may be of different kinds: each
// open() takes the kind its name asks for, keeping a network session for
// as long as the same URL is opened again. Its properties follow whichever
// port is in use.
class PortForName : public ISerialPort {
public:
    explicit PortForName(const StopSignal* stop = nullptr);
    ~PortForName() override;

    int open(const std::string& name) override;
    void close() override { active_->close(); }
    bool is_open() const override { return active_->is_open(); }
    int get_line(LineSettings& line) override { return active_->get_line(line); }
    int set_line(const LineSettings& line) override { return active_->set_line(line); }
    int set_timeouts(const PortTimeouts& timeouts) override { return active_->set_timeouts(timeouts); }
    int discard_input() override { return active_->discard_input(); }
    size_t input_waiting() override { return active_->input_waiting(); }
    int write(const uint8_t* data, size_t n) override { return active_->write(data, n); }
    int read(uint8_t* data, size_t n, size_t& got) override { return active_->read(data, n, got); }
    std::optional<std::string> untold_failure() override;
    std::optional<std::string> lost_connection() const override { return active_->lost_connection(); }

    // Where network ports say what went wrong (the information list).
    void set_notice_sink(NetworkSerialPort::NoticeSink sink);
    IPortProperties& properties();
    // The network port in use, or null while a device is.
    const NetworkSerialPort* network() const;

private:
    class Properties;
    const StopSignal* stop_;
    PosixSerialPort device_;
    PosixPortProperties device_properties_{device_};
    std::unique_ptr<NetworkSerialPort> network_;
    std::unique_ptr<IPortProperties> network_properties_;
    ISerialPort* active_ = &device_;
    std::unique_ptr<Properties> properties_;
    NetworkSerialPort::NoticeSink sink_;
    // A name that wants to be a gateway address and is none, and whether
    // that has been told.
    std::string bad_name_;
    bool bad_name_told_ = true;
    bool bad_name_held_from_next_call_ = false;
    std::chrono::steady_clock::time_point hold_until_{};
    static constexpr std::chrono::milliseconds kBadNameHold{500};
};
