/*
 * Formats bytes as hex text, for plain arrays, exchange buffers and skipped bytes.
 */
#include "protocol/hex_bytes.h"

#include <cstdio>

std::string hex_bytes(const uint8_t* bytes, size_t count) {
    std::string text;
    char hex[4];
    for (size_t i = 0; i < count; ++i) {
        // The longest piece is a blank, two digits and the terminator: exactly four chars.
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

std::string frame_hex(const std::array<uint8_t, kBufferSize>& buffer, unsigned count) {
    // Index 0 holds no frame byte, so at most kBufferSize - 1 can be shown.
    const unsigned last = count < kBufferSize ? count : kBufferSize - 1;
    return last == 0 ? std::string() : hex_bytes(&buffer[1], last) + ' ';
}

std::string skipped_hex(const std::vector<uint8_t>& skipped) {
    if (skipped.empty()) return {};
    return "[пропущено: " + hex_bytes(skipped.data(), skipped.size()) + "]";
}
