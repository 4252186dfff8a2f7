#include "link/serial_link.h"

#include <algorithm>
#include <cerrno>

#include "link/speed_table.h"

namespace {
constexpr uint8_t kFiller = 0x2E;  // "." marks receive-buffer bytes that no reply filled
constexpr unsigned kFilledBytes = 32;
constexpr int kTriesPerAttempt = 2;  // three single-byte reads an attempt
}  // namespace

SerialLink::SerialLink(TLinkSettings& settings, TExchange& exchange, ISerialPort& port, PortPaths paths,
                       Platform platform)
    : settings_(settings), exchange_(exchange), port_(port), paths_(std::move(paths)), platform_(platform),
      clock_(platform.clock ? *platform.clock : steady_clock_) {}

// A start bit, the data bits, the parity bit if any and the stop bits.
int64_t SerialLink::char_time_us() const {
    const LineSettings& l = line_record_;
    if (l.baud == 0) return 0;
    const int64_t bits = 1 + l.bytesize + (l.parity != 0 ? 1 : 0) + l.stopbits;
    return bits * 1'000'000 / l.baud;
}

int64_t SerialLink::reply_end_us(size_t frame_bytes) const {
    return frame_start_us_ + (frame_bytes > 1 ? static_cast<int64_t>(frame_bytes - 1) * char_time_us() : 0);
}

int SerialLink::init_com_port_new(const std::string& Com_port, uint32_t baud, uint8_t parity, uint8_t stopbit,
                                  uint8_t bytesize) {
    int error = 0;
    timeouts_record_ = {settings_.RIT, settings_.RTTM, settings_.RTTC, settings_.WTTM, settings_.WTTC};
    const std::string* path = Com_port == "COM1" ? &paths_.com1 : Com_port == "COM2" ? &paths_.com2 : nullptr;
    if (path && keeps_line(*path, with_line(line_record_, baud, parity, stopbit, bytesize)))
        return finish_set_up(*path, port_.set_timeouts(timeouts_record_));

    port_.close();
    if (path) {
        error = port_.open(*path);
    } else {
        platform_.messages.show_message(kMsgBadPortName);
    }
    if (port_.is_open()) {
        if (int e = port_.get_line(line_record_)) error = e;
    }

    line_record_ = with_line(line_record_, baud, parity, stopbit, bytesize);

    // On a port that did not open these fail with EBADF, which then replaces
    // the error of the open itself.
    if (int e = port_.set_line(line_record_)) error = e;
    if (int e = port_.set_timeouts(timeouts_record_)) error = e;
    return finish_set_up(path ? *path : std::string(), error);
}

LineSettings SerialLink::with_line(LineSettings line, uint32_t baud, uint8_t parity, uint8_t stopbit,
                                   uint8_t bytesize) {
    line.baud = baud;
    line.bytesize = bytesize;
    line.parity = parity;
    if (stopbit == 1 || stopbit == 2) line.stopbits = stopbit;
    return line;
}

// Closing and opening a port costs the exchange time (a gateway asks its
// peer to confirm each line setting): a port still open on the same device
// with the line it was last given successfully, and that has not failed
// since, keeps it. Asking it for its line tells a port whose adapter is gone.
bool SerialLink::keeps_line(const std::string& path, const LineSettings& wanted) {
    if (!set_up_ok_ || port_failed_ || set_up_path_ != path || !port_.is_open()) return false;
    const LineSettings& had = line_record_;
    if (wanted.baud != had.baud || wanted.bytesize != had.bytesize || wanted.parity != had.parity ||
        wanted.stopbits != had.stopbits)
        return false;
    LineSettings now;
    return port_.get_line(now) == 0;
}

int SerialLink::finish_set_up(const std::string& path, int error) {
    set_up_ok_ = error == 0 && port_.is_open();
    set_up_path_ = path;
    port_failed_ = false;
    return error;
}

int SerialLink::discard_input() { return noted(port_.discard_input()); }

int SerialLink::noted(int error) {
    if (error != 0) port_failed_ = true;
    return error;
}

void SerialLink::set_speed(unsigned code) {
    const SpeedRow& row = speed_row(code);
    settings_.RIT = row.byte_gap;
    settings_.RTTM = static_cast<uint16_t>(2 * row.pause_after);
    settings_.RTTC = static_cast<uint16_t>(2 * row.pause_before);
    settings_.WTTM = 0;
    settings_.WTTC = 0;
    last_init_result_ = init_com_port_new(settings_.Com_port, settings_.baud, settings_.parity, settings_.stopbit,
                                          settings_.bytesize);
    if (last_init_result_ != 0) {
        const std::string text = kMsgInitFailed;
        report_port_failure(&text);
    }
    settings_.tout_after = row.pause_after;
    settings_.tout_before = row.pause_before;
}

void SerialLink::send_packet(std::array<uint8_t, kBufferSize>& buffer, uint8_t length) {
    // The frame plus two trailing zero bytes must stay inside the buffer.
    if (length > kBufferSize - 3) length = kBufferSize - 3;
    stop_if_requested();
    discarded_ = port_.input_waiting();
    discard_input();
    pending_.clear();
    last_request_.clear();
    platform_.sleep.sleep_ms(settings_.tout_before);
    buffer[length + 1u] = 0;
    buffer[length + 2u] = 0;
    awaited_address_ = buffer[1];
    // Address 0 is a broadcast that every device on the line obeys, and
    // addresses above 247 are not device addresses: such a frame never goes
    // out, and the reception that follows finds the line silent.
    const bool addressable = buffer[1] >= kLowestDeviceAddress && buffer[1] <= kHighestDeviceAddress;
    bool sent = !addressable;
    if (addressable) {
        // The pause lets events in, the termination signal's among them.
        stop_if_requested();
        if (int e = noted(port_.write(&buffer[1], length))) {
            stop_if_requested();
            const std::string text = kMsgSendFailed + std::to_string(e);
            report_port_failure(&text);
        } else {
            request_end_us_ = clock_.now_us() + length * char_time_us();
            last_request_.assign(&buffer[1], &buffer[1] + length);
            sent = true;
        }
    }
    // A request that did not leave is not traced as sent.
    if (sent) {
        if (counters_) counters_->request_sent(*this, &buffer[1], length);
        if (observer_) observer_->request_sent(*this, &buffer[1], length);
    }
    platform_.sleep.sleep_ms(settings_.tout_after);
}

// Bytes kept back from an earlier read of this reception come first.
int SerialLink::read_line(uint8_t* data, size_t n, size_t& got) {
    got = 0;
    while (got < n && !pending_.empty()) {
        data[got++] = pending_.front();
        pending_.erase(pending_.begin());
    }
    if (got == n) return 0;
    size_t more = 0;
    const int e = noted(port_.read(data + got, n - got, more));
    got += more;
    stop_if_requested();
    // A gateway that cut the connection says so, also after the bytes that
    // did come; a device's read failures are not looked at.
    report_port_failure(nullptr);
    return e;
}

void SerialLink::stop_if_requested() const {
    if (stop_requested(platform_.stop)) throw LinkStopped{};
}

void SerialLink::report_port_failure(const std::string* serial_text) {
    const std::optional<std::string> words = port_.untold_failure();
    if (!words) {
        if (serial_text) platform_.messages.show_message(*serial_text);
    } else if (!words->empty()) {
        platform_.messages.show_message(*words);
    }
}

// True when the bytes from index 1 on begin with the whole request just sent.
// A reception that stopped inside it (the request is longer than the reply
// asked for) reads the rest of the request first.
bool SerialLink::holds_echo(std::array<uint8_t, kBufferSize>& buffer, size_t received, bool read_was_full) {
    const size_t n = last_request_.size();
    if (n == 0 || received == 0) return false;
    const size_t compared = std::min(received, n);
    if (!std::equal(last_request_.begin(), last_request_.begin() + static_cast<std::ptrdiff_t>(compared),
                    buffer.begin() + 1))
        return false;
    if (received >= n) {
        // What came after the echo is the start of the reply.
        pending_.insert(pending_.begin(), buffer.begin() + 1 + static_cast<std::ptrdiff_t>(n),
                        buffer.begin() + 1 + static_cast<std::ptrdiff_t>(received));
        return true;
    }
    // A reply one byte shorter than asked for ends the read by time-out; only
    // a read that filled up can have stopped inside a longer echo.
    if (!read_was_full) return false;
    std::vector<uint8_t> rest(n - received);
    size_t got = 0;
    if (read_line(rest.data(), rest.size(), got) != 0) got = 0;
    if (got == rest.size() &&
        std::equal(rest.begin(), rest.end(), last_request_.begin() + static_cast<std::ptrdiff_t>(received)))
        return true;
    // Not the echo after all: keep what was read for nobody, as any bytes the
    // reception did not ask for.
    return false;
}

void SerialLink::prepare_reception(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count) {
    hunted_byte_ = false;
    count = 0;
    exchange_.link_status = 0;
    buffer[0] = 0;
    for (unsigned i = 1; i <= kFilledBytes; ++i) buffer[i] = kFiller;
}

// One attempt: single-byte reads into index 1 until the address byte shows up
// or three reads are done; a match on any of them ends the attempt.
bool SerialLink::hunt_address_byte(std::array<uint8_t, kBufferSize>& buffer, size_t& last_got) {
    int tries = 0;
    do {
        uint8_t byte = 0;
        if (read_line(&byte, 1, last_got) == 0 && last_got == 1) take_hunted_byte(buffer, byte);
        ++tries;
    } while (buffer[1] != awaited_address_ && tries <= kTriesPerAttempt);
    return buffer[1] == awaited_address_;
}

// A byte read in place of an earlier one: the earlier one was passed over.
void SerialLink::take_hunted_byte(std::array<uint8_t, kBufferSize>& buffer, uint8_t byte) {
    if (hunted_byte_) skipped_.push_back(buffer[1]);
    buffer[1] = byte;
    hunted_byte_ = true;
    frame_start_us_ = clock_.now_us();
}

void SerialLink::receive_packet(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count, uint8_t expected_len) {
    skipped_.clear();
    probe_reception_ = false;
    const ReceptionNotice notice(*this, {counters_, observer_}, buffer, count, exchange_.link_status);
    receive_reply(buffer, count, expected_len);
    // An adapter that hears its own transmission hands the request back
    // first; the reply, if any, follows it.
    if (exchange_.link_status != 2 && holds_echo(buffer, count, echo_read_full_)) {
        last_request_.clear();
        receive_reply(buffer, count, expected_len);
    }
    pending_.clear();
}

void SerialLink::receive_reply(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count, uint8_t expected_len) {
    prepare_reception(buffer, count);
    echo_read_full_ = false;
    size_t last_got = 0;
    if (!hunt_address_byte(buffer, last_got)) {
        exchange_.link_status = 1;
        if (!hunt_address_byte(buffer, last_got)) {
            exchange_.link_status = 2;
            count = static_cast<uint8_t>(last_got);
            if (count == 0 && hunted_byte_) skipped_.push_back(buffer[1]);
            return;
        }
    }
    platform_.sleep.sleep_ms(static_cast<unsigned>(speed_row(settings_.scor()).byte_gap) * expected_len);
    // The rest of the reply goes from index 2; never past the buffer's end.
    size_t want = expected_len;
    if (want > kBufferSize - 2) want = kBufferSize - 2;
    // Bytes that came before a failure (a peer that closed mid-reply) count.
    size_t got = 0;
    read_line(&buffer[2], want, got);
    echo_read_full_ = got == want;
    count = static_cast<uint8_t>(got + 1);
}

void SerialLink::receive_packet_search(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count) {
    skipped_.clear();
    probe_reception_ = true;
    const ReceptionNotice notice(*this, {counters_, observer_}, buffer, count, exchange_.link_status);
    platform_.keys.pressed_since_last_query(Key::X);  // discards earlier presses
    receive_probe_reply(buffer, count);
    if (exchange_.link_status == 0 && holds_echo(buffer, count, echo_read_full_)) {
        last_request_.clear();
        receive_probe_reply(buffer, count);
    }
    pending_.clear();
}

void SerialLink::receive_probe_reply(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count) {
    prepare_reception(buffer, count);
    echo_read_full_ = false;

    size_t last_got = 0;
    if (!hunt_address_byte(buffer, last_got)) {
        exchange_.link_status = 1;
        int tries = 0;
        bool call_succeeded = false;
        do {
            uint8_t byte = 0;
            call_succeeded = read_line(&byte, 1, last_got) == 0;
            if (call_succeeded && last_got == 1) take_hunted_byte(buffer, byte);
            ++tries;
            if (platform_.keys.pressed_since_last_query(Key::X)) {
                exchange_.link_status = 1;
                throw SearchAborted{};
            }
        } while (!call_succeeded && tries <= kTriesPerAttempt);
        if (!call_succeeded) {
            exchange_.link_status = 2;
            count = static_cast<uint8_t>(last_got);
            if (count == 0 && hunted_byte_) skipped_.push_back(buffer[1]);
            return;
        }
    } else {
        // The rest of a one-register read reply.
        read_line(&buffer[2], 6, last_got);
        echo_read_full_ = last_got == 6;
    }
    count = static_cast<uint8_t>(last_got + 1);
}
