#pragma once
#include <QTest>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/emulated_line.h"
#include "fakes/fake_platform.h"
#include "link/port_properties.h"
#include "ui_fixture.h"

// The program's sleep on virtual time: the clock moves on by the pause at
// once and the event loop turns, so the window repaints and the busy guard
// sees keys as during a real pause. Every pause is recorded.
class VirtualSleep : public FakeSleep {
public:
    using FakeSleep::FakeSleep;
    void sleep_ms(unsigned ms) override;
    std::function<void(unsigned ms)> on_sleep;  // at the start of each pause
};

// A port that the system reports nothing about.
class NoPortProperties : public IPortProperties {
public:
    int get_comm_properties(COMMPROP&) override { return ENOTSUP; }
    int get_comm_state(DCB&) override { return ENOTSUP; }
    int set_comm_state(const DCB&) override { return ENOTSUP; }
    int setup_comm(uint32_t, uint32_t) override { return ENOTSUP; }
    int get_default_comm_config(const std::string&, COMMCONFIG&, uint32_t&) override { return ENOTSUP; }
};

// The real program on torem-sim's devices in this process, on the fake port
// and virtual time: each exchange, pause and time-out runs as on the line,
// and a search of all addresses takes no real time.
struct ToolOnFakeLine {
    // `ini`, when given, is the settings file the program starts with (UTF-8 text).
    explicit ToolOnFakeLine(const std::vector<std::string>& devices, const std::vector<std::string>& line_options = {},
                            const std::string& ini = {});
    ~ToolOnFakeLine();
    TFglav& glav();
    MainWindowDriver window() { return MainWindowDriver(glav()); }
    Program& program() { return *program_; }
    FakePort& port() { return line.port(); }

    // Shows the main window and waits until `count` activations have finished.
    bool show_and_wait(int count = 1);

    FakeClock clock;
    VirtualSleep sleep{clock};
    VirtualClock virtual_clock{clock};
    EmulatedLine line;
    NoPortProperties properties;
    RecordingBoxes boxes;
    RecordingHelp help;
    ConfigDir config;

private:
    std::unique_ptr<Program> program_;
};

// The requests heard on the fake line since the test's last mark.
class FakeWire {
public:
    explicit FakeWire(const EmulatedLine& line) : line_(line) {}
    void mark() { mark_ = line_.heard().size(); }
    // Everything heard since the mark; moves the mark past it.
    std::vector<std::string> take();

private:
    const EmulatedLine& line_;
    std::size_t mark_ = 0;
};
