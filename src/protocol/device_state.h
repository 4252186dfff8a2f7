#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Every value last read from the device; changed only by decoding a valid
// reply. One instance for the whole run, owned by the main window.
struct TDeviceState {
    uint32_t cal0 = 0;
    uint32_t cal100 = 0;
    uint8_t res = 5;
    uint8_t kol_step = 99;
    uint8_t por_step = 98;
    uint8_t light = 0;
    uint8_t cal_enable = 0;
    uint8_t v_ind = 0;
    uint16_t sum_res = 0;
    uint8_t proc_dopusk = 0;
    uint8_t step = 0;
    uint32_t izmproc = 0;   // IEEE single bits
    uint32_t izmznach = 0;  // IEEE single bits
    uint32_t izm_imp = 0;
    uint32_t proc = 0;      // IEEE single bits
    uint32_t te = 0;        // IEEE single bits
    double procw = 0;
    double tew = 0;
    uint8_t ci = 0;
    std::string text;       // Windows-1251 bytes, one per character
    uint16_t last_value = 0;
    uint8_t key_K1 = 0, key_K2 = 0, led_I = 0, led_K2 = 0, led_K1 = 0, led_P = 0, led_I_blink = 0, led_P_blink = 0;
    uint8_t sw_PR = 0, sw_ST = 0, sw_BL = 0, sw_Z = 0;
    // The device's own interface registers as it last reported them; empty
    // until read. They describe the device, never the PC side's settings.
    std::optional<uint8_t> reported_sysnum, reported_scor, reported_parity, reported_stopbit;
};

float as_single(uint32_t bits);
