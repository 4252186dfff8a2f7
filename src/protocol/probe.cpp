/*
 * Finds out whether a device answers at a given address, at one speed or at the first speed that
 * works. The speed-level functions open the port and then go through probe_address, which sends
 * one read and turns the reception status or the reply check into a result code. They work on the
 * master's shared link and exchange buffers, so the link is left at the last speed code set.
 */
#include "protocol/probe.h"

#include "link/speed_table.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

// Every probe reads the address register of the device at the probed address.
uint8_t probe_address(ModbusMaster& m, uint8_t address) {
    TExchange& ex = m.exchange();
    ex.req_function = fn::read_holding;
    ex.req_start = reg::address;
    ex.req_count = 1;
    m.build_read_request(address, fn::read_holding, reg::address, 1);
    SerialLink& link = m.link();
    link.send_packet(ex.tx, ex.tx_len);
    link.receive_packet_search(ex.rx, ex.rx_count);
    // With no complete reply there is nothing to check, so these two codes bypass
    // check_answer_holding and its reporting.
    if (ex.link_status == 2) return rc::no_answer;
    if (ex.link_status == 1) return rc::aborted;
    return m.check_answer_holding(reg::address, 1);
}

namespace {
int open_at(ModbusMaster& m, const std::string& Com_port, uint32_t baud) {
    const TLinkSettings& s = m.settings();
    return m.link().init_com_port_new(Com_port, baud, s.parity, s.stopbit, s.bytesize);
}
}  // namespace

uint8_t probe_at_speed(ModbusMaster& m, uint8_t address, uint32_t baud, const std::string& Com_port) {
    m.link().set_speed(speed_to_code(baud));
    if (open_at(m, Com_port, baud) != 0) return probe::port_failed;
    const uint8_t first = probe_address(m, address);
    if (first == rc::ok) return probe::answered;
    // Only a timeout result gets a second try; no_answer ends here as failed.
    if (first != rc::timeout) return probe::failed;
    return probe_address(m, address) == rc::ok ? probe::answered_after_timeout : probe::timeout_then_failed;
}

uint8_t probe_current_speed(ModbusMaster& m, uint8_t address) {
    TLinkSettings& s = m.settings();
    if (s.baud == 0) {
        m.link().platform().messages.show_message(kMsgChooseSpeed);
        return 0;
    }
    const uint8_t outcome = probe_at_speed(m, address, s.baud, s.Com_port);
    return outcome == probe::answered || outcome == probe::answered_after_timeout ? speed_to_code(s.baud) : 0;
}

uint8_t scan_speeds(ModbusMaster& m, uint8_t address) {
    // Code 0 is skipped because returning 0 means no speed was found.
    for (uint8_t code = 1; code < speed_array.size(); ++code) {
        m.link().set_speed(code);
        if (open_at(m, m.settings().Com_port, speed_array[code]) != 0) continue;
        if (probe_address(m, address) == rc::ok) return code;
    }
    return 0;
}
