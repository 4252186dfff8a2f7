#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

// What the network adds to an exchange with a device behind a gateway,
// learnt from measured samples:
// - the round trip, from two kinds of sample, each smoothed with its mean
//   deviation as TCP itself does:
//   - the gateway's answers to its own commands (an RFC 2217 gateway's
//     answers to line set-ups): the network alone, from wherever the
//     gateway stands;
//   - the first part of each answered request, less what a wire takes too:
//     the network plus whatever the device takes to turn round beyond the
//     3.5 characters a wire allows (and a gateway's hold). The device's
//     share is no part of the round trip: on a wire its time-outs cover it
//     already. Where the gateway answers, the replies show only how the
//     round trip moves since: their lowest excess over the gateway's own
//     round trip is taken as the device's share, and what the replies show
//     beyond that share counts as the network's;
//   a raw gateway answers nothing of its own, so there the replies are the
//   whole estimate, device and all;
// - first guesses, while nothing better is known: the TCP connect (a relay
//   such as ssh -L answers it locally), then the gateway's answer to the
//   opening of a session (which includes the gateway's opening its port);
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
    // A reply's first part: its delay less what a wire takes too. It may be
    // below zero: a device that turns round sooner than 3.5 characters. It
    // is kept as it is, so that the spread still shows the path's
    // unsteadiness.
    void add_reply(double ms);
    // The gateway's answer to one of its own commands.
    void add_gateway_answer(double ms);
    // First guesses, taken (the latest one) only while nothing better is
    // known: the TCP connect, and the gateway's answer to the opening of a
    // session, which at least went to the gateway and back.
    void add_connect_time(double ms);
    void add_opening_answer(double ms);
    // Whether anything has gone to the gateway and back: until then, the
    // connect may have been answered by a relay in front of it.
    bool path_timed() const { return replies_.count > 0 || answers_.count > 0 || opening_answered_; }
    // A later part of one reply and the silence before it, from when the
    // part before it was taken: measured when the port was waiting for it,
    // else only a bound (this side may have held it back), which can let
    // the longest silence fade but never raise it.
    void add_later_part(double silence_ms, bool measured);
    // A reply whose first part held more than its first byte: no gap there.
    void add_whole_part();

    // The network's round trip, as well as it is known.
    double network_ms() const;
    // The longest recent silence inside a reply (a larger one counts at
    // once, smaller ones let it fade over many parts).
    double reply_silence_ms() const { return reply_silence_; }
    // Whether replies have shown how the gateway passes gaps on: one that
    // came in parts, or a few whose bytes came together.
    bool gaps_known() const { return gaps_seen_ || whole_parts_ >= kWholePartsToTrust; }
    static constexpr unsigned kWholePartsToTrust = 4;

    // The unsteadiness of the path: four mean deviations of the replies'
    // delays (of the gateway's answers until a reply has come).
    double jitter_ms() const;
    // What the first read after a request waits on top of its own time-out:
    // the request's and the reply's travel plus the jitter.
    double first_read_extra_ms() const { return std::max(network_ms(), 0.0) + jitter_ms(); }
    // What a read of the rest of a reply waits on top of its own total
    // time-out: one part of it may be held back for an acknowledgement's
    // round trip.
    double reply_rest_extra_ms() const { return first_read_extra_ms(); }
    // The silence that ends a read of a reply, for a line whose own byte gap
    // is line_gap_ms: the longer of the line's gap and the silences seen
    // inside replies, plus the jitter.
    double byte_gap_ms(double line_gap_ms) const;

private:
    struct Smoothed {
        double mean = 0;
        double deviation = 0;
        unsigned count = 0;
        void add(double ms);
    };
    Smoothed replies_;
    Smoothed answers_;
    double guess_ms_ = -1;  // below zero: no guess yet
    bool opening_answered_ = false;
    // The lowest excess of a reply over the gateway's round trip at the
    // time: the device's share (none before both are known).
    std::optional<double> device_share_;
    double reply_silence_ = 0;
    bool gaps_seen_ = false;
    unsigned whole_parts_ = 0;
};

// The time the bytes of a frame take on the serial line behind the gateway
// (start, data, parity and stop bits each): the part of a reply's delay that
// a wire has too.
double line_time_ms(size_t bytes, uint32_t baud, uint8_t bytesize, uint8_t parity, uint8_t stopbits);
