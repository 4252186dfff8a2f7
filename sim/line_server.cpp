/*
 * Polls the pty master and the signal descriptor in one loop and answers the frames that come in.
 * Bytes go through the assembler, which yields frames either while they are pushed or once the
 * line has stayed silent. Each frame then passes the CRC check, the search for a listening device
 * and the device's own answer, and the reply goes out paced. The loop does the sending itself, so
 * nothing is read during a reply and later requests wait in the pty.
 */
#include "line_server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

// The RTU frame gap: 3.5 characters at the line's speed, but never under
// 2 ms, since a pty delivers a frame written in pieces with scheduling gaps.
Nanos frame_silence(const LineParams& line) {
    constexpr Nanos kFloor{2'000'000};
    if (line.baud == 0) return kFloor;
    // 3.5 characters of 11 bits, in nanoseconds: 38.5e9 / baud. At 9600 bit/s that is 4,010,416
    // ns; at 115200 it is 334,201 ns and the floor applies.
    const Nanos gap{static_cast<int64_t>(35) * 11 * 100'000'000 / line.baud};
    return std::max(gap, kFloor);
}

timespec poll_timeout(std::optional<MonoTime> deadline) {
    if (!deadline) return timespec{3600, 0};
    // A deadline already past gives a zero timeout, so ppoll returns at once instead of being
    // handed a negative time.
    const auto left = std::max(Nanos(0), std::chrono::duration_cast<Nanos>(*deadline - MonoClock::now()));
    return timespec{static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
}

}  // namespace

std::string LineServer::run(int signal_fd) {
    std::vector<FrameAssembler::Frame> frames;
    std::array<uint8_t, 512> chunk{};
    for (;;) {
        std::array<pollfd, 2> fds = {{{line_.master_fd(), POLLIN, 0}, {signal_fd, POLLIN, 0}}};
        const timespec timeout = poll_timeout(assembler_.silence_deadline());
        const int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
        // After EINTR the revents are still zero from the initialiser, so the pass only checks for
        // silence.
        if (ready < 0 && errno != EINTR) return std::string("poll: ") + std::strerror(errno);
        if (fds[1].revents & POLLIN) return {};
        frames.clear();
        assembler_.set_silence(frame_silence(line_.params()));
        if (fds[0].revents & POLLIN) {
            for (;;) {
                const ssize_t n = ::read(line_.master_fd(), chunk.data(), chunk.size());
                if (n > 0) {
                    if (options_.echo) echo(chunk.data(), static_cast<size_t>(n));
                    assembler_.push(chunk.data(), static_cast<size_t>(n), MonoClock::now(), frames);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // EAGAIN means the non-blocking master is drained; EIO also just ends the reading.
                if (n < 0 && errno != EAGAIN && errno != EIO) return std::string("read: ") + std::strerror(errno);
                break;
            }
        }
        // Asked after the drain, so that bytes already waiting are pushed before the silence is
        // judged.
        if (auto part = assembler_.take_if_silent(MonoClock::now())) frames.push_back(std::move(*part));
        for (const auto& frame : frames) handle(frame);
    }
}

// The tool's own bytes back to it, as they came and before any reply.
void LineServer::echo(const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(line_.master_fd(), data, n);
        if (w > 0) {
            data += w;
            n -= static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            log_.note(MonoClock::now(), "line full, echo cut short");
            return;
        }
    }
}

EmulatedDevice* LineServer::listener(uint8_t address, const LineParams& params, std::string& why) {
    if (address == 0) {
        why = "ignored: broadcast";
        return nullptr;
    }
    why.clear();
    for (auto& device : devices_) {
        const DeviceLine dl = device.line();
        if (dl.address != address) continue;
        // The first match wins, and why may then still hold earlier mismatches, so it counts only
        // when null is returned.
        if (dl.hears(params)) return &device;
        why += why.empty() ? "ignored: line is " + describe(params) + "; " : "; ";
        why += describe(dl);
    }
    if (why.empty()) why = "ignored: no device at address " + std::to_string(address);
    return nullptr;
}

Nanos LineServer::turnaround(const EmulatedDevice& device) const {
    const double ms = device.state().turnaround_ms.value_or(options_.turnaround_ms);
    return Nanos(static_cast<int64_t>(ms * 1e6));
}

void LineServer::handle(const FrameAssembler::Frame& frame) {
    // A good CRC also means at least four bytes, so bytes[0] exists below.
    if (!crc_good(frame.bytes)) {
        log_.frame_in(frame.end, frame.bytes, frame.by_length ? "ignored: bad CRC" : "ignored: incomplete frame");
        return;
    }
    std::string why;
    EmulatedDevice* device = listener(frame.bytes[0], line_.params(), why);
    if (!device) {
        log_.frame_in(frame.end, frame.bytes, why);
        return;
    }
    // Copied before the answer, because a write request can change these very settings.
    const DeviceLine before = device->line();
    const auto answer = device->answer(frame.bytes);
    if (answer.silent) {
        log_.frame_in(frame.end, frame.bytes, answer.note);
        return;
    }
    log_.frame_in(frame.end, frame.bytes);

    // The reply leaves at the settings the device had when the request came.
    MonoTime start = frame.end + turnaround(*device);
    if (options_.request_wire) start += before.wire_time(frame.bytes.size());
    // If the planned time has passed, the whole schedule moves to now; otherwise the overdue bytes
    // would leave in one burst without their spacing.
    start = std::max(start, MonoClock::now());
    const size_t sent = line_.send_paced(answer.reply, start, before);
    std::string note = answer.note;
    if (sent < answer.reply.size()) {
        note += note.empty() ? "" : "; ";
        note += "line full, only " + std::to_string(sent) + " bytes went out";
    }
    log_.frame_out(start, answer.reply, note);

    const DeviceLine after = device->line();
    if (!(after == before)) log_.note(MonoClock::now(), describe(before) + " -> now " + describe(after));
}
