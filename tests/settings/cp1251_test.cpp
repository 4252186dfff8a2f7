/*
 * Checks the conversion between UTF-8 and Windows-1251 in both directions, and the upper-casing of
 * single Windows-1251 bytes. The C library's iconv serves as reference for the 256 single bytes,
 * and each result is converted back to prove the round trip. Fixed tables then cover whole texts,
 * embedded NULs, and input that has no Windows-1251 form or is malformed, where the number of
 * question marks matters as much as their presence.
 */
#include "codec/cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace {

// The C library's own Windows-1251 converter, as an independent reference.
std::optional<std::string> iconv_to_utf8(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    // iconv_open reports failure as the value -1 cast to iconv_t, not as a null pointer.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string src = in;
    // Room enough for the one-byte inputs used here, since a Windows-1251 character takes at most
    // three bytes in UTF-8.
    std::string out(16, '\0');
    char* src_ptr = src.data();
    char* out_ptr = out.data();
    size_t src_left = src.size(), out_left = out.size();
    // iconv moves the pointers and lowers the counts as it goes. For a two-byte result out_left
    // falls from 16 to 14, and the resize below keeps 16 - 14 = 2 bytes.
    const size_t rc = iconv(cd, &src_ptr, &src_left, &out_ptr, &out_left);
    // Closed before the result is looked at, so the failure return does not leak the descriptor.
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

TEST(Cp1251, EveryByteMatchesTheSystemConverterAndComesBack) {
    if (!iconv_to_utf8("A")) GTEST_SKIP() << "no CP1251 converter in the C library";
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        SCOPED_TRACE(b);
        const std::string utf8 = cp1251_to_utf8(byte);
        // This byte cannot make the round trip: it becomes U+FFFD, which has no place in the code
        // page and so returns as a question mark.
        if (b == 0x98) {  // unassigned in Windows-1251
            EXPECT_EQ(utf8, "\xEF\xBF\xBD");
            EXPECT_EQ(utf8_to_cp1251(utf8), "?");
            continue;
        }
        EXPECT_EQ(utf8, iconv_to_utf8(byte).value_or("<iconv failed>"));
        EXPECT_EQ(utf8_to_cp1251(utf8), byte);
    }
}

TEST(Cp1251, Texts) {
    EXPECT_EQ(utf8_to_cp1251("связь"), "\xF1\xE2\xFF\xE7\xFC");
    EXPECT_EQ(utf8_to_cp1251("ПОРОГ СТУПЕНЕЙ"), "\xCF\xCE\xD0\xCE\xC3 \xD1\xD2\xD3\xCF\xC5\xCD\xC5\xC9");
    EXPECT_EQ(cp1251_to_utf8("\xD2\xCE\xD0\xC5\xCC v1.2 \xB9\xA8\xB8"), "ТОРЕМ v1.2 №Ёё");
    // The explicit length keeps the NUL and what follows it; built from the bare literal, the
    // string would end after "a".
    EXPECT_EQ(utf8_to_cp1251(std::string("a\0b", 3)), std::string("a\0b", 3));
    // Two input bytes give three, because я takes two bytes in UTF-8.
    EXPECT_EQ(cp1251_to_utf8(std::string("\0\xFF", 2)), std::string("\0я", 3));
}

struct Utf8Row {
    const char* name;
    std::string utf8;
    std::string cp1251;
};

TEST(Cp1251, CharactersWithoutAFormAndMalformedUtf8BecomeQuestionMarks) {
    // A sequence that starts well and is cut off gives one mark, so E2 82 before "A" is one. Where
    // the second byte cannot follow the first, each byte gives its own: E0 80 80 makes three and
    // F4 90 80 80 four. Literals such as "\x80" "b" are split because a hex escape would otherwise
    // swallow the letter.
    const Utf8Row rows[] = {
        {"latin letter outside the page", "Zä", "Z?"},
        {"CJK, three bytes each", "日本x", "??x"},
        {"outside the BMP", "\xF0\x9F\x98\x80!", "?!"},
        {"U+FFFD itself", "\xEF\xBF\xBD", "?"},
        {"stray continuation byte", "a\x80" "b", "a?b"},
        {"cut-off two-byte sequence before ASCII", "\xD0" "A", "?A"},
        {"cut-off three-byte sequence: one mark", "\xE2\x82" "A", "?A"},
        {"cut-off at the end", "\xD1", "?"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong three-byte NUL", "\xE0\x80\x80", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"bytes never used in UTF-8", "\xFE\xFF", "??"},
        {"Windows-1251 bytes passed by mistake", "\xF1\xE2\xFF\xE7\xFC", "?????"},
    };
    for (const auto& row : rows) EXPECT_EQ(utf8_to_cp1251(row.utf8), row.cp1251) << row.name;
}

TEST(Cp1251, UpperCase) {
    // No single offset covers the page: 0xE0 to 0xC0 is 0x20 apart, 0xB8 to 0xA8 is 0x10 and 0xB3
    // to 0xB2 is 1. Bytes without an upper-case form come back unchanged.
    const struct {
        unsigned char in, out;
    } rows[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {' ', ' '}, {'_', '_'},
        {0xE0, 0xC0},  // а
        {0xFF, 0xDF},  // я
        {0xDF, 0xDF},  // Я
        {0xB8, 0xA8},  // ё
        {0xB3, 0xB2},  // і
        {0xB4, 0xA5},  // ґ
        {0x90, 0x80},  // ђ
        {0xB9, 0xB9},  // №
        {0x98, 0x98},  // unassigned
    };
    for (const auto& row : rows) EXPECT_EQ(cp1251_upper(row.in), row.out) << int(row.in);
}

}  // namespace
