#pragma once
#include <termios.h>

#include <optional>

#include "link/port_lock.h"
#include "link/serial_port.h"

// A serial port through termios and poll(): raw 8-bit, exclusive, with the
// millisecond read time-outs met against the monotonic clock. Closing puts
// back the terminal settings the port had when it was opened.
class PosixSerialPort : public ISerialPort {
public:
    ~PosixSerialPort() override;
    int open(const std::string& device_path) override;
    void close() override;
    bool is_open() const override { return fd_ >= 0; }
    int get_line(LineSettings& line) override;
    int set_line(const LineSettings& line) override;
    int set_timeouts(const PortTimeouts& timeouts) override;
    int discard_input() override;
    size_t input_waiting() override;
    int write(const uint8_t* data, size_t n) override;
    int read(uint8_t* data, size_t n, size_t& got) override;
    // Once after an open refused because another program holds the port:
    // who it is; otherwise nothing, and the link keeps its own messages.
    std::optional<std::string> untold_failure() override;
    int fd() const { return fd_; }
    // Where the lock files go; empty: the usual folder.
    void set_lock_folder(std::string folder) { lock_folder_ = std::move(folder); }

private:
    int open_locked(const std::string& device_path);

    int fd_ = -1;
    PortTimeouts timeouts_{};
    std::optional<termios> settings_at_open_;
    PortLock lock_;
    std::string lock_folder_;
    std::optional<std::string> untold_;
};
