#pragma once
#include <optional>
#include <vector>

#include "mono_clock.h"
#include "request_handler.h"

// Cuts the byte stream from the tool into RTU frames. A pty has no line
// timing and delivers bytes in bursts, so a frame ends when it reaches the
// length its function code implies (1..4: 8 bytes; 16: 9 + byte count), or
// at a silence of the given length; a silence also ends any part-frame
// (its bytes come out as a frame of unknown length, to be judged by its CRC).
class FrameAssembler {
public:
    struct Frame {
        Bytes bytes;
        MonoTime end;               // when its last byte arrived
        bool by_length = false;     // false: ended by silence
    };

    void set_silence(Nanos silence) { silence_ = silence; }

    // Bytes that arrived at `now`; complete frames are appended to `out`.
    void push(const uint8_t* data, size_t n, MonoTime now, std::vector<Frame>& out);

    // When a waiting part-frame ends by silence, if any.
    std::optional<MonoTime> silence_deadline() const;
    // The part-frame, once the silence has passed by `now`.
    std::optional<Frame> take_if_silent(MonoTime now);

private:
    std::optional<size_t> expected_length() const;

    Bytes buffer_;
    MonoTime last_byte_{};
    Nanos silence_{2'000'000};
};
