#pragma once
#include "protocol/hex_bytes.h"  // the trace writes frames with it
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "link/exchange_observer.h"
#include "protocol/append_file.h"

class LineHealth;

// A text trace of everything that goes over the line, appended to a file:
//   2026-12-15 14:38:14.123 COM1 /dev/ttyUSB0 9600 -> 05 03 08 00 00 01 87 EE
//   2026-12-15 14:38:14.150 COM1 /dev/ttyUSB0 9600 <- 05 03 02 00 05 89 87 | 0 "ОК: нет ошибок"
//   2026-12-15 14:38:15.020 COM1 /dev/ttyUSB0 9600 <- нет ответа | 11 не дождались ответа
// A reply's line is written when the reception ends and gets its check's
// outcome appended when the check returns; every piece goes to the file at
// once, unbuffered, so the trace survives a crash of the program. Given the
// line's health counters, the trace starts with a line of the line's totals
// so far and ends with one line per device and one for the line:
//   # 2026-12-15 14:38:14.100 начало: линия: запросов 0, ответов 0, ...
//   # 2026-12-15 14:40:02.310 конец: прибор 5 9600: запросов 21, ответов 20 (95.2 %), нет ответа 1, ...
class LineTrace : public IExchangeObserver {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    explicit LineTrace(Clock clock = std::chrono::system_clock::now);
    ~LineTrace() override;
    LineTrace(const LineTrace&) = delete;
    LineTrace& operator=(const LineTrace&) = delete;

    // Opens the file for appending, creating it if needed. Returns an empty
    // string, or why it could not be opened.
    std::string open(const std::string& path);
    bool is_open() const { return file_.is_open(); }
    // Where a failed write is told, once.
    void set_failure_report(AppendFile::Report report) { file_.set_report(std::move(report)); }

    // The counters to sum up; writes the header line when the file is open.
    // They must outlive the trace, or finish() be called before they end.
    void set_health(const LineHealth* health);
    // Writes the end lines once, and lets go of the counters.
    void finish();

    void request_sent(SerialLink& link, const uint8_t* frame, size_t length) override;
    void reply_received(SerialLink& link, const uint8_t* frame, size_t count, uint8_t link_status,
                        bool abandoned) override;
    void reply_checked(uint8_t result) override;

private:
    std::string line_start(SerialLink& link) const;
    void end_open_line();
    void write_text(const std::string& text);

    Clock clock_;
    AppendFile file_{"файл трассировки"};
    bool line_open_ = false;  // a reply's line waits for its check's outcome
    const LineHealth* health_ = nullptr;
};
