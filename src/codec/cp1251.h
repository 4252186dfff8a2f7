#pragma once
#include <string>
#include <string_view>

// Windows-1251: the code page of the device's texts and of the settings file,
// one byte per character. Texts inside the program are UTF-8.

// UTF-8 to Windows-1251. A character that has no Windows-1251 form becomes
// '?', and so does each malformed piece of the input (a stray continuation
// byte, a cut-off sequence, an overlong form, a surrogate, a code point above
// U+10FFFF), so any byte string is safe to pass.
std::string utf8_to_cp1251(std::string_view utf8);

// Windows-1251 to UTF-8. Every byte has a character except 0x98, which
// Windows-1251 leaves unassigned; it becomes U+FFFD.
std::string cp1251_to_utf8(std::string_view bytes);

// The Unicode character of one Windows-1251 byte (U+FFFD for 0x98).
char32_t cp1251_to_unicode(unsigned char byte);

// The capital of a Windows-1251 letter (Latin or Cyrillic); other bytes are
// returned unchanged. INI section and key names compare through it.
unsigned char cp1251_upper(unsigned char byte);
