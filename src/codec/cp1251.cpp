#include "codec/cp1251.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr char16_t unassigned = 0xFFFD;

// Bytes 0x80..0xFF; bytes below 0x80 are ASCII.
constexpr std::array<char16_t, 128> high_half = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    unassigned, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0 А..
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8 ..Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0 а..
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8 ..я
};

constexpr char32_t to_unicode(unsigned char byte) { return byte < 0x80 ? byte : high_half[byte - 0x80u]; }

// 0 when the character has no Windows-1251 form.
constexpr int from_unicode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    if (c == unassigned) return 0;
    for (std::size_t i = 0; i < high_half.size(); ++i)
        if (high_half[i] == c) return static_cast<int>(0x80 + i);
    return 0;
}

// Capitals in Unicode: Latin a..z, Cyrillic а..я, and ѐ..џ (ё, ђ, ѓ, є, ...).
constexpr char32_t unicode_upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
    if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
    if (c == 0x0491) return 0x0490;  // ґ
    return c;
}

constexpr std::array<unsigned char, 256> make_upper_table() {
    std::array<unsigned char, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        const int upper = from_unicode(unicode_upper(to_unicode(static_cast<unsigned char>(b))));
        table[b] = static_cast<unsigned char>(upper != 0 ? upper : static_cast<int>(b));
    }
    return table;
}

constexpr std::array<unsigned char, 256> upper_table = make_upper_table();

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {  // the table holds nothing above U+FFFF
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t malformed = 0xFFFFFFFF;

// Decodes the sequence at s[i] and moves i past it. A malformed sequence
// yields `malformed` and consumes its longest valid-looking start (at least
// one byte), so that one bad sequence gives one '?' and the next character
// is still found.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) return lead;

    std::size_t follow = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        c = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;       // no overlong forms
        if (lead == 0xED) high = 0x9F;      // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        c = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;       // no overlong forms
        if (lead == 0xF4) high = 0x8F;      // nothing above U+10FFFF
    } else {
        return malformed;
    }
    for (std::size_t k = 0; k < follow; ++k) {
        if (i >= s.size()) return malformed;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < low || b > high) return malformed;
        c = (c << 6) | (b & 0x3Fu);
        ++i;
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

}  // namespace

char32_t cp1251_to_unicode(unsigned char byte) { return to_unicode(byte); }

unsigned char cp1251_upper(unsigned char byte) { return upper_table[byte]; }

std::string cp1251_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) append_utf8(out, to_unicode(static_cast<unsigned char>(ch)));
    return out;
}

std::string utf8_to_cp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = next_code_point(utf8, i);
        const int byte = c == malformed ? 0 : from_unicode(c);
        out += byte != 0 || c == 0 ? static_cast<char>(byte) : '?';
    }
    return out;
}
