#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Building RTU frames for tests that talk to torem-sim byte by byte.
using FrameBytes = std::vector<uint8_t>;

// The bytes given, then their CRC-16/MODBUS, low byte first.
FrameBytes rtu_frame(FrameBytes body);
FrameBytes read_request(uint8_t address, uint8_t function, uint16_t start, uint16_t count);
FrameBytes write_request(uint8_t address, uint16_t start, const std::vector<uint16_t>& values);

// "05 03 02 00 05 89 87", for test messages.
std::string hex_text(const FrameBytes& bytes);
