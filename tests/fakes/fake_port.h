#pragma once
#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_platform.h"
#include "link/serial_port.h"

// A serial port on virtual time. Each write takes the next scripted reply,
// whose bytes then arrive one per byte time after a turnaround; reads follow
// the port's time-out rules against the same clock.
class FakePort : public ISerialPort {
public:
    explicit FakePort(FakeClock& clock) : clock_(clock) {}

    struct Reply {
        std::vector<uint8_t> bytes;  // empty: the device stays silent
    };

    // Script
    std::deque<Reply> replies;
    std::map<std::string, int> open_errors;  // path -> errno
    int64_t turnaround_us = 1000;
    int64_t byte_time_us = 1042;  // 9600 bit/s, 10 bits a byte
    bool echo = false;            // the adapter hears its own transmission
    bool hangs_up = false;        // the peer closes after its last byte: reads then fail

    // A device on the line in place of the script: given each request as
    // written and the line settings, it says what comes back and how fast.
    struct Answer {
        std::vector<uint8_t> bytes;  // empty: nobody answers
        int64_t turnaround_us = 1000;
        int64_t byte_time_us = 1042;
    };
    std::function<Answer(const std::vector<uint8_t>& request, const LineSettings& line)> device;

    // Record
    std::vector<std::vector<uint8_t>> written;
    std::vector<size_t> read_sizes;
    std::vector<std::string> opened;
    LineSettings line{9600, 8, 0, 1};
    PortTimeouts timeouts{};
    int discards = 0;

    void reply(std::vector<uint8_t> bytes) { replies.push_back({std::move(bytes)}); }
    void silent() { replies.push_back({}); }

    int open(const std::string& path) override {
        opened.push_back(path);
        auto it = open_errors.find(path);
        if (it != open_errors.end()) return it->second;
        open_ = true;
        return 0;
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }
    int get_line(LineSettings& l) override {
        if (!open_) return EBADF;
        l = line;
        return 0;
    }
    int set_line(const LineSettings& l) override {
        if (!open_) return EBADF;
        line = l;
        return 0;
    }
    int set_timeouts(const PortTimeouts& t) override {
        if (!open_) return EBADF;
        timeouts = t;
        return 0;
    }
    int discard_input() override {
        if (!open_) return EBADF;
        ++discards;
        while (!incoming_.empty() && incoming_.front().at_us <= clock_.now_us) incoming_.pop_front();
        return 0;
    }
    size_t input_waiting() override {
        size_t n = 0;
        for (const Timed& t : incoming_) n += t.at_us <= clock_.now_us ? 1 : 0;
        return n;
    }
    int write(const uint8_t* data, size_t n) override {
        if (!open_) return EBADF;
        written.emplace_back(data, data + n);
        Answer a{{}, turnaround_us, byte_time_us};
        if (device) {
            a = device(written.back(), line);
        } else if (!replies.empty()) {
            a.bytes = std::move(replies.front().bytes);
            replies.pop_front();
        }
        if (echo) schedule(written.back(), clock_.now_us, a.byte_time_us);
        schedule(a.bytes, clock_.now_us + static_cast<int64_t>(n) * a.byte_time_us + a.turnaround_us, a.byte_time_us);
        return 0;
    }
    int read(uint8_t* data, size_t n, size_t& got) override {
        got = 0;
        if (!open_) return EBADF;
        read_sizes.push_back(n);
        const int64_t start = clock_.now_us;
        const int64_t total = start + (int64_t{timeouts.read_total_multiplier} * static_cast<int64_t>(n) +
                                       timeouts.read_total_constant) * 1000;
        int64_t deadline = total;
        while (got < n && !incoming_.empty() && incoming_.front().at_us <= deadline) {
            const int64_t at = std::max(incoming_.front().at_us, clock_.now_us);
            clock_.now_us = at;
            data[got++] = incoming_.front().byte;
            incoming_.pop_front();
            deadline = std::min(total, at + int64_t{timeouts.read_interval} * 1000);
        }
        if (got < n && hangs_up && incoming_.empty()) return EIO;  // at once, with what came before
        if (got < n) clock_.now_us = std::max(clock_.now_us, deadline);
        return 0;
    }

private:
    // Each byte arrives one byte time after the one before, the first one
    // byte time after `start`.
    void schedule(const std::vector<uint8_t>& bytes, int64_t start, int64_t byte_us) {
        for (uint8_t b : bytes) {
            start += byte_us;
            incoming_.push_back({b, start});
        }
    }

    struct Timed {
        uint8_t byte;
        int64_t at_us;
    };
    FakeClock& clock_;
    std::deque<Timed> incoming_;
    bool open_ = false;
};
