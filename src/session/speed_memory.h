#pragma once
#include <array>
#include <cstdint>

// The speed code at which each address 1..247 last answered, 0 for none;
// index 0 is unused. Written by the activation and the searches, read by
// the polling tick, the overview and the searches; never saved.
using AdrScor = std::array<uint8_t, 248>;
