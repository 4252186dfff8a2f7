#pragma once
#include <cstddef>
#include <cstdint>

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001; sent low byte first.
uint16_t crc16_modbus(const uint8_t* data, size_t n);
