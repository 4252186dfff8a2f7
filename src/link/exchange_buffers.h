#pragma once
#include <array>
#include <cstdint>

inline constexpr unsigned kBufferSize = 64;

// The one pair of exchange buffers: frames sit from index 1 on, index 0
// carries no frame byte. Owned by the main window, shared by reference.
struct TExchange {
    std::array<uint8_t, kBufferSize> tx{};
    uint8_t tx_len = 8;
    std::array<uint8_t, kBufferSize> rx{};
    uint8_t rx_count = 9;
    uint8_t expected_len = 20;
    uint8_t link_status = 0;
    uint8_t req_address = 0;  // whom the last request addressed; its reply must come from there
    uint8_t req_function = 0;
    uint16_t req_start = 0;
    uint16_t req_count = 0;
    uint16_t last_crc = 0;

    TExchange() {
        for (unsigned i = 0; i <= 16; ++i) tx[i] = 0x0D;
    }
};
