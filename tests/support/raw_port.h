#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The tool's side of an emulated line for tests that talk to torem-sim
// without the tool's own link code: the link path opened raw, 8 data bits,
// non-blocking, read with poll() against the monotonic clock.
class RawPort {
public:
    using Bytes = std::vector<uint8_t>;
    using Clock = std::chrono::steady_clock;

    // Throws std::runtime_error when the port does not open or configure.
    explicit RawPort(const std::string& path, uint32_t baud = 9600, unsigned stopbits = 1, unsigned parity = 0);
    ~RawPort();
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    // parity: 0 none, 1 even, 2 odd. A pty may refuse a parity change that
    // changes nothing it can hold (EINVAL); that refusal is not an error here.
    void set_line(uint32_t baud, unsigned stopbits = 1, unsigned parity = 0);
    int fd() const { return fd_; }

    void discard_input();
    void write(const Bytes& bytes);

    struct Received {
        Bytes bytes;
        std::vector<Clock::time_point> arrivals;  // one per byte: when its read returned
    };
    // Reads until `count` bytes came or `timeout` passed.
    Received read_count(size_t count, std::chrono::milliseconds timeout);
    // Reads one reply: waits up to `first_byte` for a byte, then until `gap`
    // passes without one. Empty when nothing came.
    Bytes read_reply(std::chrono::milliseconds first_byte = std::chrono::milliseconds(150),
                     std::chrono::milliseconds gap = std::chrono::milliseconds(25));
    // Discards input, writes the request and reads the reply.
    Bytes exchange(const Bytes& request, std::chrono::milliseconds first_byte = std::chrono::milliseconds(150));

private:
    int fd_ = -1;
};
