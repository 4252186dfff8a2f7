/*
 * Collects incoming bytes in one buffer and releases a frame when its length is reached or the
 * line has been quiet long enough. The caller feeds push(), waits until silence_deadline() and
 * then calls take_if_silent().
 */
#include "frame_assembler.h"

#include "protocol/register_map.h"

std::optional<size_t> FrameAssembler::expected_length() const {
    if (buffer_.size() < 2) return std::nullopt;
    const uint8_t function = buffer_[1];
    if (function >= fn::read_coils && function <= fn::read_input_regs) return 8;
    if (function == fn::write_multiple) {
        // The byte count sits at index 6, so the length is unknown before 7 bytes are in; a byte
        // count of 4 gives 13.
        if (buffer_.size() < 7) return std::nullopt;
        return 9 + static_cast<size_t>(buffer_[6]);
    }
    return std::nullopt;  // other functions end by silence
}

void FrameAssembler::push(const uint8_t* data, size_t n, MonoTime now, std::vector<Frame>& out) {
    if (n == 0) return;
    // An overdue part-frame must leave before the new bytes join it, or two requests would run
    // together.
    if (auto part = take_if_silent(now)) out.push_back(std::move(*part));
    for (size_t i = 0; i < n; ++i) {
        buffer_.push_back(data[i]);
        const auto length = expected_length();
        if (length && buffer_.size() == *length) {
            out.push_back(Frame{std::move(buffer_), now, true});
            buffer_.clear();
        }
    }
    last_byte_ = now;
}

std::optional<MonoTime> FrameAssembler::silence_deadline() const {
    if (buffer_.empty()) return std::nullopt;
    return last_byte_ + silence_;
}

std::optional<FrameAssembler::Frame> FrameAssembler::take_if_silent(MonoTime now) {
    if (buffer_.empty() || now < last_byte_ + silence_) return std::nullopt;
    Frame frame{std::move(buffer_), last_byte_, false};
    buffer_.clear();
    return frame;
}
