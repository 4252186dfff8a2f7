/*
 * Writes timestamped lines to a log file; the public calls all end in line(), which does nothing
 * until open() has succeeded, so callers may log without checking.
 */
#include "frame_log.h"

#include <cerrno>
#include <cstring>

FrameLog::~FrameLog() {
    if (file_) std::fclose(file_);
}

// Mode "w" empties an existing file.
std::string FrameLog::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ ? std::string() : path + ": " + std::strerror(errno);
}

void FrameLog::frame_in(MonoTime t, const Bytes& bytes, const std::string& note) { line(t, "in ", &bytes, note); }

void FrameLog::frame_out(MonoTime t, const Bytes& bytes, const std::string& note) { line(t, "out", &bytes, note); }

void FrameLog::note(MonoTime t, const std::string& text) { line(t, "note", nullptr, text); }

void FrameLog::line(MonoTime t, const char* kind, const Bytes* bytes, const std::string& note) {
    if (!file_) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - start_).count();
    // The remainder is padded to three digits: 12045 ms prints as 12.045, not 12.45.
    std::fprintf(file_, "%lld.%03lld %s", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000), kind);
    if (bytes)
        for (const uint8_t b : *bytes) std::fprintf(file_, " %02X", b);
    // Frames need the dashes to part the note from the hex bytes; a plain note has none.
    if (!note.empty()) std::fprintf(file_, bytes ? " -- %s" : " %s", note.c_str());
    std::fputc('\n', file_);
    std::fflush(file_);
}
