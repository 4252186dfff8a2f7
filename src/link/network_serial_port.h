#pragma once
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "link/network_timing.h"
#include "link/port_url.h"
#include "link/serial_port.h"
#include "link/stop_signal.h"

// A serial line behind a network gateway, reached by TCP. The port's
// "device path" is the URL (rfc2217://HOST:PORT or socket://HOST:PORT).
//
// Timing: the time-outs the link sets are those of a wire. A reply here
// comes one round trip later and may come in parts, so the port widens them
// by what it has measured of the gateway (RoundTripEstimate):
// - the first read after each request waits that read's time-out plus
//   first_read_extra_ms() (the network's round trip plus the jitter);
// - a read of more than one byte waits its total time-out plus one round
//   trip and the jitter, for a part of the reply held back until the part
//   before it was acknowledged; the silence that ends it (the byte gap) is
//   the longer of the line's own and the longest recent silence inside a
//   reply, plus the jitter. Until a reply has shown how the gateway passes
//   its gaps on, only the total time-out ends such a read.
// Until something has gone to the gateway and back (a raw gateway before its
// first reply: a relay may have answered the connect), the first request's
// first read waits once for a far path instead.
// Single-byte reads after the first are not widened: they follow the first,
// which the reply's travel has already shifted. A silent address therefore
// costs its own time-outs plus one round trip plus the jitter.
// Every segment is acknowledged at once (TCP_QUICKACK, asked for again after
// each send and receive), so a gateway with Nagle on is not held back by
// this side's delayed acknowledgements while the port is reading.
//
// Connections: the link closes and reopens the port at every set-up; the
// TCP session outlives close() and is taken up again by open() of the same
// URL while the gateway holds it, so a speed change costs no reconnect. A
// session the gateway dropped, or one that a set-up could not open, is
// opened anew by the next set-up or by the next request. A failure (the
// connect, the set-up, the connection cut) is told once, in words, through
// untold_failure(); the requests right after it (the rest of the same user
// action) fail at once without trying again, and a request that did not
// leave is never reported as sent.
//
// Bounds: a peer that never stops sending (the line keeps talking) cannot
// hold the port: one discard takes at most a frame's worth of time and a
// few kilobytes, what the link has not asked for stays in the kernel's
// socket buffer (TCP holds the peer back), and the first discard that finds
// the line still talking says so once. A stop (the program is ending) ends
// every wait at once, and nothing is connected or sent after it.
class NetworkSerialPort : public ISerialPort {
public:
    // Lines for the information list: failures with the gateway's address
    // and the system's text, and what a set-up could not do.
    using NoticeSink = std::function<void(const std::string&)>;

    explicit NetworkSerialPort(PortUrl::Kind kind, const StopSignal* stop = nullptr) : kind_(kind), stop_(stop) {}
    ~NetworkSerialPort() override;
    NetworkSerialPort(const NetworkSerialPort&) = delete;
    NetworkSerialPort& operator=(const NetworkSerialPort&) = delete;

    int open(const std::string& url) override;
    void close() override;
    bool is_open() const override { return open_; }
    int get_line(LineSettings& line) override;
    int set_line(const LineSettings& line) override;
    int set_timeouts(const PortTimeouts& timeouts) override;
    int discard_input() override;
    int write(const uint8_t* data, size_t n) override;
    int read(uint8_t* data, size_t n, size_t& got) override;
    std::optional<std::string> untold_failure() override;
    std::optional<std::string> lost_connection() const override;

    // Closes the port and ends the TCP session that close() keeps.
    void disconnect();
    void set_notice_sink(NoticeSink sink) { sink_ = std::move(sink); }
    PortUrl::Kind kind() const { return kind_; }
    const PortUrl& url() const { return url_; }
    const std::string& url_text() const { return url_text_; }
    // The settings last sent to the gateway; false before the first set-up
    // and always on a raw port, whose gateway keeps its own.
    bool line_known() const { return line_known_; }
    const LineSettings& line_sent() const { return line_; }
    const RoundTripEstimate& round_trip() const { return rtt_; }

protected:
    // The protocol's share: how bytes arriving on the socket become data,
    // how data is framed for sending, what a new session and a set-up send.
    virtual void reset_protocol() {}
    virtual void take_bytes(const uint8_t* raw, size_t n, std::vector<uint8_t>& data) = 0;
    virtual std::vector<uint8_t> frame_data(const uint8_t* data, size_t n) = 0;
    virtual int start_session() { return 0; }
    virtual int apply_line(const LineSettings& line) = 0;

    // For the protocol: sends bytes as they are, and receives until the
    // condition holds (0) or the monotonic deadline passes (ETIMEDOUT).
    int send_raw(const std::vector<uint8_t>& bytes);
    int receive_until(int64_t deadline_ns, const std::function<bool()>& done);
    void notice(const std::string& text);
    // A failure of the connection or of its set-up, to be told once.
    void fail(const std::string& reason);
    void set_line_known(bool known) { line_known_ = known; }
    RoundTripEstimate& round_trip_estimate() { return rtt_; }

private:
    enum class Wait { readable, timed_out, stopped };
    Wait wait_readable(int64_t deadline_ns) const;
    int connect_session();
    void drop_session();
    int receive_available();
    int receive_chunk(std::vector<uint8_t>& data, size_t& raw_bytes);
    bool time_reply_part(size_t bytes, const timespec& arrived, const timespec& taken);
    void acknowledge_at_once() const;
    int drain_socket();
    bool session_alive();
    int reconnect();
    int send_request(const uint8_t* data, size_t n);
    void connection_lost(int error);
    void begin_call();
    double first_read_extra_ms();

    const PortUrl::Kind kind_;
    const StopSignal* stop_;
    PortUrl url_;
    std::string url_text_;
    int fd_ = -1;
    bool open_ = false;
    // The failure to tell, whether it has been told, and until when (monotonic
    // ns) requests fail at once after it: the hold starts at the first call
    // after the failure was handed out, so that the time a message box stood
    // open does not count, and each request it holds back extends it.
    std::string failure_;
    bool failure_told_ = true;
    bool hold_from_next_call_ = false;
    int64_t hold_until_ns_ = 0;
    bool call_held_ = false;  // the open() or write() in progress began inside the hold
    bool lost_ = false;  // the connection failed or was cut, and none has been made since
    bool talking_ = false;  // the last discard found the line still talking, and it was said
    bool line_known_ = false;
    LineSettings line_{9600, 8, 0, 1};
    PortTimeouts timeouts_{};
    std::deque<uint8_t> in_;
    RoundTripEstimate rtt_;
    // The request whose reply's first byte is timed, and whether the first
    // read after it has been made.
    bool timing_reply_ = false;
    bool first_read_pending_ = false;
    // Whether a first read has waited for a far path while nothing had gone
    // to the gateway and back.
    bool far_path_waited_ = false;
    timespec request_sent_{};
    size_t request_size_ = 0;
    // A reply's first part has come (until the next reply's), and when its
    // last part was taken from the socket (and so acknowledged).
    bool in_reply_ = false;
    timespec last_part_taken_{};
    // When a read last began to wait, everything before taken.
    timespec waiting_since_{};
    NoticeSink sink_;
};
