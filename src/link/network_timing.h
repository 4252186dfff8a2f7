#pragma once
#include <cstddef>
#include <cstdint>

// The round trip to a gateway, estimated from measured samples (the TCP
// connect, the gateway's answers to line set-ups, the first byte of each
// answered request) as TCP itself does: a smoothed mean and mean deviation.
class RoundTripEstimate {
public:
    void add_sample(double ms);
    // The TCP connect: a round trip to whatever accepted the connection,
    // which is the gateway itself only without a tunnel or relay in between
    // (ssh -L answers the connect locally). It stands until the first answer
    // from the gateway, which then starts the estimate afresh.
    void add_connect_time(double ms);
    bool measured() const { return samples_ > 0; }
    double smoothed_ms() const { return smoothed_; }
    double deviation_ms() const { return deviation_; }

    // The slack for a reply that arrives in segments with jitter: one round
    // trip, or four mean deviations when the network is that unsteady, and
    // never less than kLeastJitterAllowanceMs: the gateway is a program too,
    // and on a busy machine it is scheduled late now and then.
    uint32_t jitter_allowance_ms() const;
    // What the first read after a request waits on top of its own time-out:
    // the request's and the reply's travel plus the jitter allowance.
    uint32_t first_read_extra_ms() const;

private:
    double smoothed_ = 0;
    double deviation_ = 0;
    unsigned samples_ = 0;
    bool from_connect_ = false;
};

// Measured on a loaded two-core machine, ser2net on loopback held a reply
// back mid-frame for 10 ms and more now and then.
inline constexpr uint32_t kLeastJitterAllowanceMs = 10;

// The time the bytes of a frame take on the serial line behind the gateway
// (start, data, parity and stop bits each): the part of a reply's delay that
// a wire has too.
double line_time_ms(size_t bytes, uint32_t baud, uint8_t bytesize, uint8_t parity, uint8_t stopbits);
