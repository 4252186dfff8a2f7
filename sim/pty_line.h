#pragma once
#include <string>

#include "line_params.h"
#include "request_handler.h"

// The emulated line: a pseudo-terminal whose slave side the tool opens
// through a symbolic link. The sim keeps the slave open itself, so that the
// tool's line settings survive its closing and reopening the port and the
// tool never sees a hang-up.
class PtyLine {
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Returns an empty string, or what went wrong.
    std::string open(const std::string& link_path);

    int master_fd() const { return master_; }
    const std::string& slave_name() const { return slave_name_; }

    // The settings the tool last gave the slave side, as the master sees them.
    LineParams params() const;

    // Sends the bytes as the device's UART would: byte i is complete on the
    // wire at start + wire_time(i + 1). Returns how many went out (fewer only
    // when nobody drains the line and its buffer is full).
    size_t send_paced(const Bytes& bytes, MonoTime start, const DeviceLine& timing) const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    std::string link_path_;
};
