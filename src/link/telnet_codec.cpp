/*
 * Translates between plain bytes and their Telnet form in both directions. Escaping needs no
 * memory, while decoding is a state machine that looks at one byte at a time and keeps its place
 * in members, so the input may be cut anywhere. Plain data goes to the caller's vector, and
 * finished commands pile up in the two public queues, which feed() only appends to.
 */
#include "link/telnet_codec.h"

using namespace telnet;

std::vector<uint8_t> telnet_escape(const uint8_t* data, size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n + 4);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(data[i]);
        if (data[i] == IAC) out.push_back(IAC);
    }
    return out;
}

// A subnegotiation that never ends (a peer that streams) keeps only its
// start: no command of the option is longer.
void TelnetDecoder::keep_sub_byte(uint8_t b) {
    // The option byte counts towards the limit of 64, so a payload holds at most 63 bytes.
    if (sub_.size() < kLongestSubnegotiation) sub_.push_back(b);
}

void TelnetDecoder::feed(const uint8_t* raw, size_t n, std::vector<uint8_t>& data) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = raw[i];
        switch (state_) {
            case State::data:
                if (b == IAC)
                    state_ = State::iac;
                else
                    data.push_back(b);
                break;
            case State::iac:
                if (b == IAC) {
                    data.push_back(IAC);
                    state_ = State::data;
                } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                    // Kept in a member because the option byte may come only with the next call:
                    // FF FD, then 2C, yields {253, 44}.
                    verb_ = b;
                    state_ = State::option;
                } else if (b == SB) {
                    sub_.clear();
                    state_ = State::sub;
                } else {
                    state_ = State::data;  // NOP, GA and the like carry nothing for a serial line
                }
                break;
            case State::option:
                negotiations.push_back({verb_, b});
                state_ = State::data;
                break;
            case State::sub:
                if (b == IAC)
                    state_ = State::sub_iac;
                else
                    keep_sub_byte(b);
                break;
            case State::sub_iac:
                if (b == IAC) {
                    keep_sub_byte(IAC);
                    state_ = State::sub;
                } else if (b == SE) {
                    // The first byte is the option and the rest its payload. IAC SB IAC SE has
                    // neither, and front() on an empty vector would be undefined.
                    if (!sub_.empty())
                        subnegotiations.push_back({sub_.front(), std::vector<uint8_t>(sub_.begin() + 1, sub_.end())});
                    state_ = State::data;
                } else {
                    // A broken subnegotiation: drop it and read on as data.
                    state_ = State::data;
                }
                break;
        }
    }
}
