/*
 * Redraws one unfinished line by returning the cursor to its start, so each write is flushed by
 * hand. The stream is tested for being a terminal once, at construction.
 */
#include "cli/scan_progress.h"

#include <unistd.h>

#include <string>

ScanProgress::ScanProgress(std::FILE* err, unsigned total)
    : err_(err), shown_(::isatty(::fileno(err)) == 1), total_(total) {}

ScanProgress::~ScanProgress() { clear(); }

void ScanProgress::step(unsigned done, uint8_t address, uint32_t baud) {
    // A total of 0 draws nothing, which also keeps the division below defined.
    if (!shown_ || total_ == 0) return;
    constexpr unsigned kWidth = 30;
    // done must not exceed total_, so that the unsigned kWidth - filled cannot wrap.
    const unsigned filled = done * kWidth / total_;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The average pace so far, applied to the rest: 50 of 247 steps in 100 s leave 100 * 197 / 50
    // = 394 s, shown as 6:34.
    const auto left = static_cast<long>(done ? elapsed * (total_ - done) / done : 0);
    std::fprintf(err_, "\r[%s%s] адрес %3u  %6u бит/с  осталось %ld:%02ld ", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), unsigned{address}, static_cast<unsigned>(baud), left / 60,
                 left % 60);
    std::fflush(err_);
}

void ScanProgress::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
}
