#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// A settings value as a whole number: an optional sign and decimal digits,
// nothing else (blanks are already gone). The number must fit 32 bits, signed
// or unsigned (-2147483648 .. 4294967295); the caller keeps the low bits its
// field holds. Anything else is not a whole number.
std::optional<int64_t> parse_whole_number(std::string_view text);
