#pragma once
#include <cstdint>
#include <string>

#include "protocol/modbus_master.h"

// probe_at_speed outcomes.
namespace probe {
inline constexpr uint8_t answered = 1;
inline constexpr uint8_t answered_after_timeout = 2;
inline constexpr uint8_t timeout_then_failed = 3;
inline constexpr uint8_t failed = 4;
inline constexpr uint8_t port_failed = 5;
}  // namespace probe

inline constexpr const char* kMsgChooseSpeed = "выберите скорость, не=0";

// Each probes the address it is given; the link settings keep the PC side's
// speed, which only probe_current_speed reads. A press of X during a
// search-mode reception throws SearchAborted out of them.
uint8_t probe_address(ModbusMaster& m, uint8_t address);
uint8_t probe_at_speed(ModbusMaster& m, uint8_t address, uint32_t baud, const std::string& Com_port);
uint8_t probe_current_speed(ModbusMaster& m, uint8_t address);
uint8_t scan_speeds(ModbusMaster& m, uint8_t address);
