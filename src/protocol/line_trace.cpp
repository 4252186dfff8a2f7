/*
 * Writes the serial line's traffic to a text file as it happens. A request gets a line of its own;
 * a reception's line is left without its newline so that the check's outcome can be added to it.
 * line_open_ records that state, and whatever else writes a line ends the open one first. Once
 * health counters are set, lines starting with "#" give their totals then and again at the end.
 */
#include "protocol/line_trace.h"

#include <cstdio>
#include <ctime>

#include "link/serial_link.h"
#include "protocol/line_health.h"
#include "protocol/result_codes.h"

namespace {
constexpr const char* kNoReply = "нет ответа";
constexpr const char* kAbandoned = " | прервано клавишей X";

std::string wall_clock_text(std::chrono::system_clock::time_point t) {
    // Whole seconds go through strftime, which has no milliseconds, and the rest is appended:
    // 1234567 ms is second 1234 and ".567".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms % 1000));
    return text;
}

// Microseconds to milliseconds with one decimal: 12345 becomes "12.3".
std::string ms_text(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(us) / 1000.0);
    return text;
}

// "запросов 21, ответов 20 (95.2 %), нет ответа 1, CRC 0, исключений 0, прочих 0, время ответа, мс: 11.0/12.3/15.0/16.1"
std::string counts_text(const ExchangeCounts& c, const ReplyTimes& times) {
    std::string text = "запросов " + std::to_string(c.requests) + ", ответов " + std::to_string(c.valid);
    // Without requests the share would divide by zero, so it is left out.
    if (c.requests) {
        char share[32];
        std::snprintf(share, sizeof share, " (%.1f %%)", 100.0 * static_cast<double>(c.valid) / static_cast<double>(c.requests));
        text += share;
    }
    text += ", нет ответа " + std::to_string(c.no_reply) + ", CRC " + std::to_string(c.crc) + ", исключений " +
            std::to_string(c.exceptions) + ", прочих " + std::to_string(c.other_failures());
    const ReplyTimeFigures f = times.figures();
    // The times appear only when at least one reply was timed.
    if (f.count)
        text += ", время ответа мин/медиана/95%/макс, мс: " + ms_text(f.min_us) + '/' + ms_text(f.median_us) + '/' +
                ms_text(f.p95_us) + '/' + ms_text(f.max_us);
    return text;
}

std::string line_text(const LineTotals& line) {
    return "линия: " + counts_text(line.counts, line.times) + ", байт вне ответов " +
           std::to_string(line.unclaimed_bytes);
}

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // A character other than a blank exists by now, so the second search succeeds too: "  ab " has
    // first 2 and last 3, length 2.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
}  // namespace

LineTrace::LineTrace(Clock clock) : clock_(std::move(clock)) {}

LineTrace::~LineTrace() {
    // The totals come first. finish() returns early when no counters are set, so an open line
    // still has to be ended after it.
    finish();
    end_open_line();
}

// The opening totals are written only if the file is already open, so open() comes first. The
// pointer is kept either way, and the counters must outlive finish() or this object.
void LineTrace::set_health(const LineHealth* health) {
    health_ = health;
    if (!health_ || !is_open()) return;
    end_open_line();
    write_text("# " + wall_clock_text(clock_()) + " начало: " + line_text(health_->line()) + '\n');
}

void LineTrace::finish() {
    if (!health_) return;
    const LineHealth& health = *health_;
    // Cleared before writing, so a second call, such as the destructor's after an explicit
    // finish(), does not repeat the totals.
    health_ = nullptr;
    if (!is_open()) return;
    end_open_line();
    // One time stamp serves all the closing lines, so they read as a single snapshot.
    const std::string start = "# " + wall_clock_text(clock_()) + " конец: ";
    for (const DeviceHealth* d : health.devices())
        write_text(start + "прибор " + std::to_string(d->address) + ' ' + std::to_string(d->baud) + ": " +
                   counts_text(d->counts, d->times) + '\n');
    write_text(start + line_text(health.line()) + '\n');
}

std::string LineTrace::open(const std::string& path) { return file_.open(path); }

std::string LineTrace::line_start(SerialLink& link) const {
    const std::string& name = link.settings().Com_port;
    // The path is known for these two port names only; another name gets "-" to keep the number of
    // columns the same.
    const std::string path = name == "COM1" ? link.paths().com1 : name == "COM2" ? link.paths().com2 : "-";
    return wall_clock_text(clock_()) + ' ' + name + ' ' + path + ' ' + std::to_string(link.line_record().baud);
}

void LineTrace::request_sent(SerialLink& link, const uint8_t* frame, size_t length) {
    // The previous reception may never have been checked; its line must end before this one
    // starts.
    end_open_line();
    write_text(line_start(link) + " -> " + hex_bytes(frame, length) + '\n');
}

void LineTrace::reply_received(SerialLink& link, const uint8_t* frame, size_t count, uint8_t link_status,
                               bool abandoned) {
    end_open_line();
    // Every byte that came is shown: those the hunt for the address byte
    // passed over first, marked, then the frame. Status 2 is a reception
    // that found no reply; what it read is still shown.
    std::string bytes = skipped_hex(link.skipped());
    // The blank separates the frame from the skipped bytes, so it is added only when there are
    // some.
    if (count != 0) bytes += (bytes.empty() ? "" : " ") + hex_bytes(frame, count);
    std::string text = line_start(link) + " <- ";
    if (bytes.empty())
        text += kNoReply;
    else if (link_status == 2)
        text += bytes + " (" + kNoReply + ')';
    else
        text += bytes;
    // Status 1: the address byte came only in the second attempt, or (in a
    // search) the second attempt's reads ended by time-out; the bytes are the
    // receive buffer as the checks see it, unfilled places included.
    if (link_status == 1 && !abandoned) text += " [статус 1]";
    // An abandoned reception is complete at once: line_open_ stays false, and a check that still
    // came would get a line of its own.
    if (abandoned) {
        write_text(text + kAbandoned + '\n');
        return;
    }
    // No newline yet: reply_checked() completes the line, or end_open_line() ends it without an
    // outcome.
    write_text(text);
    line_open_ = true;
}

void LineTrace::reply_checked(uint8_t result) {
    const std::string outcome = std::to_string(result) + ' ' + trimmed(result_text(result));
    if (line_open_) {
        // Cleared so that a second check of the same reply does not add to a finished line.
        line_open_ = false;
        write_text(" | " + outcome + '\n');
    } else {
        // A check with no reception of its own before it.
        write_text(wall_clock_text(clock_()) + " check | " + outcome + '\n');
    }
}

// Can be called at any time; it writes nothing unless a reception's line is waiting.
void LineTrace::end_open_line() {
    if (!line_open_) return;
    line_open_ = false;
    write_text("\n");
}

void LineTrace::write_text(const std::string& text) { file_.write(text); }
