#pragma once
#include <cstddef>
#include <cstdint>

// What the network adds to an exchange with a device behind a gateway,
// learnt from measured samples:
// - the round trip: the TCP connect (a first guess only), the gateway's
//   answers to line set-ups and the first byte of each answered request,
//   smoothed with its mean deviation as TCP itself does;
// - the gaps inside a reply beyond what its bytes take on the line: a reply
//   leaves the gateway as it comes off the wire, so the network stretches
//   its gaps only by its unsteadiness (and the gateway by its scheduling),
//   never by the latency.
// The estimate belongs to the gateway, not to one TCP session: a reconnect
// to the same gateway keeps what was learnt.
class RoundTripEstimate {
public:
    void add_sample(double ms);
    // Taken only while nothing better is known: whatever accepted the
    // connection answered it (a relay such as ssh -L answers it locally).
    void add_connect_time(double ms);
    // A gap between two parts of one reply, less the line time of the bytes
    // of the later part.
    void add_gap_excess(double ms);
    // A reply whose first part held more than its first byte: no gap there.
    void add_whole_part();

    bool measured() const { return samples_ > 0; }
    double smoothed_ms() const { return smoothed_; }
    double deviation_ms() const { return deviation_; }
    // Whether replies have shown how the gateway passes gaps on: one that
    // came in parts, or a few whose bytes came together.
    bool gaps_known() const { return gaps_seen_ || whole_parts_ >= kWholePartsToTrust; }
    static constexpr unsigned kWholePartsToTrust = 4;

    // The unsteadiness of the path: four mean deviations of the round trip,
    // or the largest recent stretch of a gap inside a reply.
    uint32_t jitter_ms() const;
    // What the first read after a request waits on top of its own time-out:
    // the request's and the reply's travel plus the jitter.
    uint32_t first_read_extra_ms() const;

private:
    double smoothed_ = 0;
    double deviation_ = 0;
    double gap_excess_ = 0;
    unsigned samples_ = 0;
    bool from_connect_ = false;
    bool gaps_seen_ = false;
    unsigned whole_parts_ = 0;
};

// The time the bytes of a frame take on the serial line behind the gateway
// (start, data, parity and stop bits each): the part of a reply's delay that
// a wire has too.
double line_time_ms(size_t bytes, uint32_t baud, uint8_t bytesize, uint8_t parity, uint8_t stopbits);
