#pragma once
#include <vector>

#include "emulated_device.h"
#include "frame_assembler.h"
#include "frame_log.h"
#include "pty_line.h"
#include "sim_options.h"

// Serves the devices on the line: assembles the tool's frames, finds the
// device that hears each one, and sends its reply paced at its speed.
class LineServer {
public:
    LineServer(PtyLine& line, std::vector<EmulatedDevice>& devices, FrameLog& log, const SimOptions& options)
        : line_(line), devices_(devices), log_(log), options_(options) {}

    // Runs until signal_fd becomes readable. Returns an empty string, or the
    // error that stopped it.
    std::string run(int signal_fd);

private:
    void handle(const FrameAssembler::Frame& frame);
    void echo(const uint8_t* data, size_t n);
    // Who on the line takes the frame, or why nobody does (in `why`).
    EmulatedDevice* listener(uint8_t address, const LineParams& params, std::string& why);
    Nanos turnaround(const EmulatedDevice& device) const;

    PtyLine& line_;
    std::vector<EmulatedDevice>& devices_;
    FrameLog& log_;
    const SimOptions& options_;
    FrameAssembler assembler_;
};
