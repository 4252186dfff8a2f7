/*
 * Escapes text byte by byte; the bytes of multi-byte UTF-8 characters are all 0x80 or above, so
 * they pass through whole.
 */
#include "codec/json_text.h"

#include <cstdio>

std::string json_text(const std::string& text) {
    std::string out = "\"";
    // Unsigned, or bytes from 0x80 up could turn negative and be escaped as control characters.
    for (const unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}
