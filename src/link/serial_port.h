#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What the operating system's serial-port service must offer the link.
// Every call returns 0 on success or an OS error code (errno); calls on a
// port that is not open fail with EBADF.

struct LineSettings {
    uint32_t baud = 0;
    uint8_t bytesize = 8;
    uint8_t parity = 0;    // 0 none, 1 even, 2 odd
    uint8_t stopbits = 1;  // 1 or 2
};

struct PortTimeouts {
    uint32_t read_interval = 0;           // ms of silence after a byte that ends a read
    uint32_t read_total_multiplier = 0;   // ms per requested byte
    uint32_t read_total_constant = 0;     // ms
    uint32_t write_total_multiplier = 0;  // 0 with constant 0: no write time-out
    uint32_t write_total_constant = 0;
};

class ISerialPort {
public:
    virtual ~ISerialPort() = default;
    virtual int open(const std::string& device_path) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual int get_line(LineSettings& line) = 0;
    virtual int set_line(const LineSettings& line) = 0;
    virtual int set_timeouts(const PortTimeouts& timeouts) = 0;
    virtual int discard_input() = 0;
    // Bytes received and not read yet, which a discard would throw away; a
    // port that cannot tell says 0.
    virtual size_t input_waiting() { return 0; }
    virtual int write(const uint8_t* data, size_t n) = 0;
    // Reads up to n bytes under the time-out rules; a read that ends by
    // time-out succeeds with what it got (possibly nothing).
    virtual int read(uint8_t* data, size_t n, size_t& got) = 0;
    // A port that says in words what went wrong (a gateway: which one, and
    // what it did) gives the text of its last failure not told yet, and ""
    // when there is none, so that a failure is told once; the link shows it
    // instead of its own message. A device says nothing here: its failures
    // keep the link's messages and codes.
    virtual std::optional<std::string> untold_failure() { return std::nullopt; }
    // A port whose way to the line is gone (a gateway that could not be
    // reached or that cut the connection, until a new connection succeeds)
    // says so in words, so that silence is not blamed on the device. A
    // device port says nothing here.
    virtual std::optional<std::string> lost_connection() const { return std::nullopt; }
};

// The device paths behind the port names "COM1" and "COM2".
struct PortPaths {
    std::string com1 = "/dev/ttyUSB0";
    std::string com2 = "/dev/ttyUSB1";
};
