/*
 * Answers requests for one emulated device and spoils the replies as its faults ask. answer()
 * counts the request, then checks whether a fault keeps the device silent; only after that does it
 * build an exception or let serve_request work on the registers. Last, shape_reply changes the
 * finished frame. A request met with silence or with the exception fault therefore never reaches
 * the registers.
 */
#include "emulated_device.h"

#include <algorithm>

#include "protocol/register_map.h"

namespace {

// The first fault gives "fault: bad CRC", a second one adds ", cut to 4 bytes".
void add_note(std::string& note, const std::string& text) {
    note += note.empty() ? "fault: " : ", ";
    note += text;
}

// Needs a frame that still ends in its two CRC bytes; on fewer than two bytes the size would wrap
// around.
void replace_crc(Bytes& frame) {
    frame.resize(frame.size() - 2);
    append_crc(frame);
}

}  // namespace

// Read from the holding registers at each call, so a change there shows in the next result. at()
// throws if one of the four is absent.
DeviceLine EmulatedDevice::line() const {
    const auto& h = state_.holding;
    return DeviceLine{static_cast<uint8_t>(h.at(reg::address)), static_cast<uint8_t>(h.at(reg::speed)),
                      static_cast<uint8_t>(h.at(reg::parity)), static_cast<uint8_t>(h.at(reg::stopbit))};
}

// requests_ already includes the current request, so counting starts at 1. Silent requests count
// too: with skip_first 2 and quiet_after 3, only request 3 is answered.
std::string EmulatedDevice::silenced_by_fault() const {
    const auto& f = state_.faults;
    if (f.silent) return "silent (fault)";
    if (requests_ <= f.skip_first)
        return "silent: request " + std::to_string(requests_) + " of the first " + std::to_string(f.skip_first) +
               " skipped (fault)";
    if (f.answer_only != 0 && requests_ != f.answer_only)
        return "silent: request " + std::to_string(requests_) + ", answers only request " +
               std::to_string(f.answer_only) + " (fault)";
    if (f.quiet_after != 0 && requests_ > f.quiet_after)
        return "silent: request " + std::to_string(requests_) + ", quiet after " + std::to_string(f.quiet_after) +
               " (fault)";
    return {};
}

EmulatedDevice::Answer EmulatedDevice::answer(const Bytes& request) {
    ++requests_;
    Answer a;
    a.note = silenced_by_fault();
    if (!a.note.empty()) {
        a.silent = true;
        return a;
    }
    const auto& f = state_.faults;
    // The single exception is used up when it is sent, not when a request is silenced: with
    // skip_first 1, request 2 gets it and request 3 is served normally.
    if (f.exception && !(f.exception_once && exception_used_)) {
        exception_used_ = true;
        a.reply = exception_reply(request[0], request[1], *f.exception);
        add_note(a.note, "exception " + std::to_string(*f.exception) + (f.exception_once ? " once" : ""));
    } else {
        a.reply = serve_request(state_, request);
        report_address(request, a.reply, a.note);
    }
    shape_reply(a.reply, a.note);
    return a;
}

// A read of the address register that gives another value than the address
// the device answers at.
void EmulatedDevice::report_address(const Bytes& request, Bytes& reply, std::string& note) const {
    const auto& f = state_.faults;
    // The reply's function is checked as well because an exception reply carries no register data
    // to overwrite.
    if (!f.reported_address || request[1] != fn::read_holding || reply[1] != fn::read_holding) return;
    const unsigned start = request[2] << 8 | request[3];
    const unsigned count = request[4] << 8 | request[5];
    if (start > reg::address || start + count <= reg::address) return;
    // Data begins after address, function and byte count. A read of 3 registers from 0x07FF has
    // register 0x0800 second, so at = 3 + 2 * 1 = 5.
    const size_t at = 3 + 2 * (reg::address - start);
    reply[at] = static_cast<uint8_t>(*f.reported_address >> 8);
    reply[at + 1] = static_cast<uint8_t>(*f.reported_address & 0xFF);
    replace_crc(reply);
    add_note(note, "address register reads " + std::to_string(*f.reported_address));
}

// The order matters: changes that recompute the CRC come first, since a later replace_crc would
// undo the flipped bit, and cutting comes after the steps that index into the frame.
void EmulatedDevice::shape_reply(Bytes& reply, std::string& note) const {
    const auto& f = state_.faults;
    const bool write_echo = reply.size() == 8 && reply[1] == fn::write_multiple;
    if (write_echo && f.echo != Faults::Echo::right) {
        const size_t low = f.echo == Faults::Echo::wrong_start ? 3 : 5;  // low byte of start or quantity
        reply[low] = static_cast<uint8_t>(reply[low] + 1);
        replace_crc(reply);
        add_note(note, f.echo == Faults::Echo::wrong_start ? "echo start + 1" : "echo quantity + 1");
    }
    const bool register_read = reply[1] == fn::read_holding || reply[1] == fn::read_input_regs;
    // Seven bytes is a read reply with one register. With short_from 3, a reply of 3 registers has
    // byte count 6 and goes out with 4.
    if (f.short_from > 0 && register_read && reply.size() >= 7 && reply[2] >= 2 * f.short_from) {
        reply.erase(reply.end() - 4, reply.end() - 2);  // the last register's two bytes
        reply[2] = static_cast<uint8_t>(reply[2] - 2);
        replace_crc(reply);
        add_note(note, "one register short");
    }
    if (f.reply_address) {
        reply[0] = *f.reply_address;
        replace_crc(reply);
        add_note(note, "reply from address " + std::to_string(*f.reply_address));
    }
    if (f.bad_crc) {
        reply[reply.size() - 2] ^= 0x01;
        add_note(note, "bad CRC");
    }
    if (f.truncate && *f.truncate < reply.size()) {
        reply.resize(*f.truncate);
        add_note(note, "cut to " + std::to_string(*f.truncate) + " bytes");
    }
    if (f.stray_count > 0) {
        // Added after the cut, so stray bytes do not count towards it: truncate 4 and stray_count
        // 2 send 6 bytes.
        reply.insert(reply.begin(), f.stray_count, f.stray_byte);
        add_note(note, std::to_string(f.stray_count) + " stray bytes first");
    }
}
