/*
 * Prepares what a verb works with: the settings, port paths, messages and trace around one link
 * core. The settings file is read first and the command line laid over it, then open_port sets up
 * the port and turns a failure into one line of text. Link events pass through the check watcher,
 * which remembers the first failed check and feeds the trace if one was asked for. After a halt
 * the message handlers print nothing more.
 */
#include "cli/cli_session.h"

#include <cstring>
#include <filesystem>

#include "session/activation.h"
#include "settings/settings_file.h"
#include "settings/settings_path.h"

void print_error_line(const std::string& text) {
    std::fputs(("torem: " + text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// Silent while open_port runs the set-up, which reports a failure through its own error text, and
// after a halt.
void StderrMessages::show_message(const std::string& text) {
    if (!quiet && !signals_.halted()) print_error_line(text);
}

void StderrObserver::info(const std::string& text) {
    if (!signals_.halted()) print_error_line(text);
}

// The trace is optional: without --trace the pointer is not set by prepare and events stop here.
void CheckWatch::request_sent(SerialLink& link, const uint8_t* frame, size_t length) {
    if (trace_) trace_->request_sent(link, frame, length);
}

void CheckWatch::reply_received(SerialLink& link, const uint8_t* frame, size_t count, uint8_t link_status,
                                bool abandoned) {
    if (trace_) trace_->reply_received(link, frame, count, link_status, abandoned);
}

void CheckWatch::reply_checked(uint8_t result) {
    // Zero means no failure yet, so results 0, 3, 5 leave 3: later failures do not hide the first.
    if (first_failure_ == 0) first_failure_ = result;
    if (trace_) trace_->reply_checked(result);
}

CliSession::CliSession(StopSignals& stop)
    : signals(stop), core(port, PortPaths{}, Platform{sleep, keys, messages}) {
    core.link.set_observer(&checks);
    // The sink keeps this, and the link keeps the address of checks, so a session must stay where
    // it was built.
    names.set_notice_sink([this](const std::string& text) {
        if (!signals.halted()) print_error_line(text);
    });
}

bool CliSession::prepare(const CliOptions& options, std::string& error) {
    const std::string path = own_settings_file_path();
    std::error_code missing;
    // Asked first so that a command-line run does not create a settings file. With an error code
    // passed, exists does not throw, and a failed look-up counts as no file.
    if (std::filesystem::exists(path, missing)) {
        NoLinkSelections selections;
        SettingsFile file(path, core.settings, core.dev, selections);
        if (file.open_or_create()) {  // an existing file is only read
            core.link.set_paths(file.port_paths());
            labels = file.device_labels();
            for (const std::string& notice : file.device_label_notices()) print_error_line(notice);
        }
    }
    TLinkSettings& s = core.settings;
    if (options.port) {
        if (*options.port == "COM1" || *options.port == "COM2") {
            s.Com_port = *options.port;
        } else {
            // A device path or gateway URL takes the place of COM1's path, with COM2's left alone.
            // This must follow the file's set_paths above, which would overwrite it.
            PortPaths paths = core.link.paths();
            paths.com1 = *options.port;
            core.link.set_paths(paths);
            s.Com_port = "COM1";
        }
    }
    if (options.speed) s.baud = *options.speed;
    if (options.parity) s.parity = *options.parity;
    if (options.stopbit) s.stopbit = *options.stopbit;
    // The core holds one address, the first of the list; the others stay in options.addresses.
    if (!options.addresses.empty()) s.sysnum = options.addresses.front();
    if (!options.trace.empty()) {
        if (const std::string why = trace.open(options.trace); !why.empty()) {
            error = "файл трассировки не открывается: " + why;
            return false;
        }
        trace.set_failure_report([](const std::string& text) { print_error_line(text); });
        checks.set_trace(&halting_trace);
        trace.set_health(&core.health);
    }
    return true;
}

std::string CliSession::port_text() const {
    const PortPaths& paths = core.link.paths();
    const std::string& name = core.settings.Com_port;
    return name + " = " + (name == "COM2" ? paths.com2 : paths.com1);
}

bool CliSession::open_port(std::string& error) {
    messages.quiet = true;
    const int result = set_up_port(core);
    messages.quiet = false;
    if (result == 0) return true;
    // The set-up's code is that of its last step, EBADF from a port that did
    // not open; the open's own reason is what the user can act on.
    const PortPaths& paths = core.link.paths();
    // Opened a second time only to learn the reason. If this succeeds, reason is 0 and the
    // set-up's code is used in the text; the close below then frees the port again.
    const int reason = names.open(core.settings.Com_port == "COM2" ? paths.com2 : paths.com1);
    // Another program holding the port is named with its PID.
    const std::optional<std::string> words = names.untold_failure();
    names.close();
    error = "порт " + port_text() + " не открывается: " +
            (words && !words->empty() ? *words : std::string(std::strerror(reason ? reason : result)));
    return false;
}
