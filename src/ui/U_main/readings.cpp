// The readings page: group readers and the single-value handlers.
#include "U_main/TFglav.h"
#include "protocol/register_map.h"

uint8_t TFglav::read_display() {
    constexpr uint16_t kDisplayCount = 5;  // four positions, then ci
    master_->read_registers(fn::read_input_regs, reg::display, kDisplayCount);
    show_packets();
    return master_->check_answer_input_regs(reg::display, kDisplayCount);
}
