#pragma once
#include <cstdio>
#include <string>

#include "mono_clock.h"
#include "request_handler.h"

// One line per frame in or out, in hex, with seconds since start on the
// monotonic clock, flushed at once so that a reader can follow the file
// while the sim runs:
//   12.345 in  05 03 08 00 00 01 87 EE
//   12.349 out 05 03 02 00 05 89 87
//   12.400 in  07 03 08 00 00 01 86 0C -- ignored: no device at address 7
//   12.500 note address 5: address now 7
class FrameLog {
public:
    explicit FrameLog(MonoTime start) : start_(start) {}
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // Returns an empty string, or the reason the file did not open.
    std::string open(const std::string& path);

    void frame_in(MonoTime t, const Bytes& bytes, const std::string& note = {});
    void frame_out(MonoTime t, const Bytes& bytes, const std::string& note = {});
    void note(MonoTime t, const std::string& text);

private:
    void line(MonoTime t, const char* kind, const Bytes* bytes, const std::string& note);

    MonoTime start_;
    std::FILE* file_ = nullptr;
};
