/*
 * Wires the program to an emulated line, fake ports and virtual time, and collects the requests
 * that line heard. The constructor writes the settings file before it creates the program, which
 * loads it at once. The program receives pointers to members of the struct; program_ is declared
 * after them and is therefore destroyed first.
 */
#include "tool_on_fake_line.h"

#include <QCoreApplication>

#include "desktop/qt_sleep.h"
#include "main_window/TFglav.h"

void VirtualSleep::sleep_ms(unsigned ms) {
    if (on_sleep) on_sleep(ms);
    FakeSleep::sleep_ms(ms);
    handle_waiting_events();
}

ToolOnFakeLine::ToolOnFakeLine(const std::vector<std::string>& devices, const std::vector<std::string>& line_options,
                               const std::string& ini)
    : line(clock, devices, line_options) {
    if (!ini.empty()) config.write_ini(ini);
    ProgramOptions options =
        recording_options(boxes, help, sleep, ports_at("/fake/com1", "/fake/com2"), config.ini_path(), config.dir());
    options.port = &line.port();
    options.port_properties = &properties;
    options.clock = &virtual_clock;
    program_ = std::make_unique<Program>(options);
}

ToolOnFakeLine::~ToolOnFakeLine() = default;

TFglav& ToolOnFakeLine::glav() { return program_->glav(); }

bool ToolOnFakeLine::show_and_wait(int count) {
    program_->show();
    return QTest::qWaitFor([&] { return glav().activation_count() >= count; }, 10000);
}

std::vector<std::string> FakeWire::take() {
    const auto& all = line_.heard();
    // Clamping the mark to the size keeps the start iterator valid if the list is shorter than the
    // mark.
    std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark_, all.size())), all.end());
    mark_ = all.size();
    return since;
}
