/*
 * Computes the CRC bit by bit, without a table; zero bytes give 0xFFFF.
 */
#include "protocol/crc.h"

uint16_t crc16_modbus(const uint8_t* data, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}
