#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "link/exchange_buffers.h"
#include "link/exchange_observer.h"
#include "link/link_settings.h"
#include "link/platform_services.h"
#include "link/serial_port.h"

// Thrown when the user presses X while a search-mode reception waits: the
// whole search in progress is abandoned without a message.
struct SearchAborted : std::exception {
    const char* what() const noexcept override { return "search aborted by key X"; }
};

// Thrown when the program has been told to end (a termination signal): the
// exchange that would send next, or the reception under way, ends the user
// action in progress where it stands, as key X ends a search, and nothing
// more is sent.
struct LinkStopped : SearchAborted {
    const char* what() const noexcept override { return "exchange stopped: the program is ending"; }
};

inline constexpr const char* kMsgBadPortName = "параметр Com_port для процедуры init_com_port_new задан неверно";
inline constexpr const char* kMsgInitFailed = "что-то не получается таймауты init";
inline constexpr const char* kMsgSendFailed = "ошибка при передаче= ";

// The one COM port and the frame exchange over it.
class SerialLink {
public:
    SerialLink(TLinkSettings& settings, TExchange& exchange, ISerialPort& port, PortPaths paths, Platform platform);

    int init_com_port_new(const std::string& Com_port, uint32_t baud, uint8_t parity, uint8_t stopbit,
                          uint8_t bytesize);
    void set_speed(unsigned code);
    // Throws away what the port has received; a failure counts as the port's
    // (the next set-up opens it afresh).
    int discard_input();

    // The buffers are the 64-byte exchange buffers; the frame goes from index 1.
    void send_packet(std::array<uint8_t, kBufferSize>& buffer, uint8_t length);
    void receive_packet(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count, uint8_t expected_len);
    void receive_packet_search(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count);

    // Left by every reception in the exchange record, where the checks read it.
    uint8_t link_status() const { return exchange_.link_status; }
    int last_init_result() const { return last_init_result_; }
    void set_last_init_result(int result) { last_init_result_ = result; }
    // The port's line-settings record as last read and written.
    const LineSettings& line_record() const { return line_record_; }
    const PortTimeouts& timeouts_record() const { return timeouts_record_; }
    const PortPaths& paths() const { return paths_; }
    // The settings file names the devices after the link exists; the next set-up uses them.
    void set_paths(PortPaths paths) { paths_ = std::move(paths); }
    ISerialPort& port() { return port_; }
    Platform& platform() { return platform_; }
    TLinkSettings& settings() { return settings_; }
    // Bytes the last reception read and passed over while it hunted for the
    // address byte, in the order they came; the frame in the buffer follows them.
    const std::vector<uint8_t>& skipped() const { return skipped_; }
    // Who sees every frame and check outcome (the trace of the line); may be null.
    void set_observer(IExchangeObserver* observer) { observer_ = observer; }
    IExchangeObserver* observer() const { return observer_; }
    // The line's counters see the same as the observer, before it, whoever
    // the observer is; may be null.
    void set_counters(IExchangeObserver* counters) { counters_ = counters; }
    // A check's outcome, to the counters and the observer.
    void report_check(uint8_t result) {
        if (counters_) counters_->reply_checked(result);
        if (observer_) observer_->reply_checked(result);
    }

    // When the last request's last byte left, by the platform's clock (us):
    // the write's return plus the frame's time on the wire, as a port's write
    // returns when it has the bytes, not when they are out.
    int64_t request_end_us() const { return request_end_us_; }
    // When the last reply's last byte of `frame_bytes` came: its address
    // byte as the hunt read it, then the rest back to back at the line's
    // character time. The rest is read in one go after a pause, so that
    // read's return says nothing of when they came.
    int64_t reply_end_us(size_t frame_bytes) const;
    // The platform's clock, us.
    int64_t now_us() { return clock_.now_us(); }
    // The last reception was a search's probe.
    bool probe_reception() const { return probe_reception_; }
    // Bytes the last request's discard threw away unread.
    size_t discarded_before_request() const { return discarded_; }

private:
    static LineSettings with_line(LineSettings line, uint32_t baud, uint8_t parity, uint8_t stopbit, uint8_t bytesize);
    bool keeps_line(const std::string& path, const LineSettings& wanted);
    int finish_set_up(const std::string& path, int error);
    // A port call's result; a failure is remembered until the next set-up.
    int noted(int error);
    bool hunt_address_byte(std::array<uint8_t, kBufferSize>& buffer, size_t& last_got);
    void take_hunted_byte(std::array<uint8_t, kBufferSize>& buffer, uint8_t byte);
    void prepare_reception(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count);
    void receive_reply(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count, uint8_t expected_len);
    void receive_probe_reply(std::array<uint8_t, kBufferSize>& buffer, uint8_t& count);
    int read_line(uint8_t* data, size_t n, size_t& got);
    void stop_if_requested() const;
    // Shows the port's own words for its failure, once; `serial_text` (may
    // be null: nothing) for a port that has none.
    void report_port_failure(const std::string* serial_text);
    int64_t char_time_us() const;
    bool holds_echo(std::array<uint8_t, kBufferSize>& buffer, size_t received, bool read_was_full);

    TLinkSettings& settings_;
    TExchange& exchange_;
    ISerialPort& port_;
    PortPaths paths_;
    Platform platform_;
    SteadyClock steady_clock_;
    IClock& clock_;
    LineSettings line_record_;
    PortTimeouts timeouts_record_;
    int last_init_result_ = 0;
    // The last set-up: whether it succeeded, on which device, and whether a
    // port call has failed since.
    bool set_up_ok_ = false;
    std::string set_up_path_;
    bool port_failed_ = false;
    // The request as last written, to tell its echo from a reply.
    std::vector<uint8_t> last_request_;
    // Bytes an echo check read past the echo: the start of the reply.
    std::vector<uint8_t> pending_;
    bool echo_read_full_ = false;
    // The address the last request went to: its reply starts with it.
    uint8_t awaited_address_ = 0;
    std::vector<uint8_t> skipped_;
    bool hunted_byte_ = false;  // buffer index 1 holds a byte the hunt read
    IExchangeObserver* observer_ = nullptr;
    IExchangeObserver* counters_ = nullptr;
    int64_t request_end_us_ = 0;
    int64_t frame_start_us_ = 0;
    bool probe_reception_ = false;
    size_t discarded_ = 0;
};
