#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

// What the network adds to an exchange with a device behind a gateway,
// learnt from measured samples:
// - the round trip: the TCP connect (a first guess only), the gateway's
//   answers to line set-ups and the first byte of each answered request,
//   smoothed with its mean deviation as TCP itself does;
// - the silences inside a reply: how long the socket stayed quiet between
//   two parts of one reply once the earlier part had been taken (and so
//   acknowledged). A gateway that passes the line's bytes on as they come
//   sends a reply in small segments, and TCP on its side (Nagle) holds each
//   small segment until the one before it is acknowledged: a silence inside
//   a reply follows the segments' arrival, not the line time of the bytes in
//   them, and may be as long as an acknowledgement's round trip.
// The estimate belongs to the gateway, not to one TCP session: a reconnect
// to the same gateway keeps what was learnt.
class RoundTripEstimate {
public:
    void add_sample(double ms);
    // Taken only while nothing better is known: whatever accepted the
    // connection answered it (a relay such as ssh -L answers it locally).
    void add_connect_time(double ms);
    // A later part of one reply and the silence before it, from when the
    // part before it was taken: measured when the port was waiting for it,
    // else only a bound (this side may have held it back), which can let
    // the longest silence fade but never raise it.
    void add_later_part(double silence_ms, bool measured);
    // A reply whose first part held more than its first byte: no gap there.
    void add_whole_part();

    bool measured() const { return samples_ > 0; }
    double smoothed_ms() const { return smoothed_; }
    double deviation_ms() const { return deviation_; }
    // The longest recent silence inside a reply (a larger one counts at
    // once, smaller ones let it fade over many parts).
    double reply_silence_ms() const { return reply_silence_; }
    // Whether replies have shown how the gateway passes gaps on: one that
    // came in parts, or a few whose bytes came together.
    bool gaps_known() const { return gaps_seen_ || whole_parts_ >= kWholePartsToTrust; }
    static constexpr unsigned kWholePartsToTrust = 4;

    // The unsteadiness of the path: four mean deviations of the round trip.
    double jitter_ms() const { return 4 * deviation_; }
    // What the first read after a request waits on top of its own time-out:
    // the request's and the reply's travel plus the jitter.
    double first_read_extra_ms() const { return std::max(smoothed_, 0.0) + jitter_ms(); }
    // What a read of the rest of a reply waits on top of its own total
    // time-out: one part of it may be held back for an acknowledgement's
    // round trip.
    double reply_rest_extra_ms() const { return first_read_extra_ms(); }
    // The silence that ends a read of a reply, for a line whose own byte gap
    // is line_gap_ms: the longer of the line's gap and the silences seen
    // inside replies, plus the jitter.
    double byte_gap_ms(double line_gap_ms) const;

private:
    double smoothed_ = 0;
    double deviation_ = 0;
    double reply_silence_ = 0;
    unsigned samples_ = 0;
    bool from_connect_ = false;
    bool gaps_seen_ = false;
    unsigned whole_parts_ = 0;
};

// The time the bytes of a frame take on the serial line behind the gateway
// (start, data, parity and stop bits each): the part of a reply's delay that
// a wire has too.
double line_time_ms(size_t bytes, uint32_t baud, uint8_t bytesize, uint8_t parity, uint8_t stopbits);
