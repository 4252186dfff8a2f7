#pragma once
#include <cstdio>
#include <string>

#include "cli/cli_options.h"
#include "cli/halting_port.h"
#include "cli/stop_signals.h"
#include "link/port_for_name.h"
#include "protocol/core.h"
#include "protocol/line_trace.h"
#include "session/device_exchange.h"
#include "session/session_observer.h"
#include "session/speed_memory.h"
#include "settings/device_labels.h"

// The verbs' exit statuses.
namespace cli_status {
inline constexpr int done = 0;
inline constexpr int device_failed = 1;
inline constexpr int bad_command_line = 2;
inline constexpr int port_failed = 3;
inline constexpr int listen_failed = 4;  // serve: the Modbus TCP address cannot be had
}  // namespace cli_status

// Message boxes of the link become lines on stderr; none once the verb
// halts, and none while the port is set up (the verb names a failed port
// itself).
class StderrMessages : public IMessageBox {
public:
    explicit StderrMessages(const StopSignals& signals) : signals_(signals) {}
    void show_message(const std::string& text) override;
    bool quiet = false;

private:
    const StopSignals& signals_;
};

// Failed exchanges as the information list would show them, on stderr.
class StderrObserver : public ISessionObserver {
public:
    explicit StderrObserver(const StopSignals& signals) : signals_(signals) {}
    void exchange_shown() override {}
    void info(const std::string& text) override;

private:
    const StopSignals& signals_;
};

// The result of every check, for the verbs' `code`, passed on to the trace.
class CheckWatch : public IExchangeObserver {
public:
    void request_sent(SerialLink& link, const uint8_t* frame, size_t length) override;
    void reply_received(SerialLink& link, const uint8_t* frame, size_t count, uint8_t link_status,
                        bool abandoned) override;
    void reply_checked(uint8_t result) override;

    // The first failed check since the last reset, 0 when none failed.
    uint8_t first_failure() const { return first_failure_; }
    void reset() { first_failure_ = 0; }
    void set_trace(IExchangeObserver* trace) { trace_ = trace; }

private:
    IExchangeObserver* trace_ = nullptr;
    uint8_t first_failure_ = 0;
};

// Everything a verb talks to the line with: the core on the port that the
// settings file and the command line name, its platform answering to the
// signals, the exchange helper, the speed memory and the trace.
struct CliSession {
    explicit CliSession(StopSignals& stop);
    // The trace ends with the line's statistics while the core still lives.
    ~CliSession() { trace.finish(); }
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // Reads the settings file (never writes it) and lays the command line
    // over it. False on a trace file that cannot be opened (error says why).
    bool prepare(const CliOptions& options, std::string& error);

    // Sets up the port at the PC side's settings. False, with the port named
    // and the reason in error, when it cannot be opened.
    bool open_port(std::string& error);
    // "COM1 = /dev/ttyUSB0", or the URL the command line gave.
    std::string port_text() const;

    StopSignals& signals;
    PortForName names;
    HaltingPort port{names, signals};
    SignalSleep sleep{signals};
    SignalKeys keys{signals};
    StderrMessages messages{signals};
    Core core;
    StderrObserver observer{signals};
    CheckWatch checks;
    DeviceExchange ex{core.master, observer, messages};
    AdrScor adr_scor{};
    DeviceLabels labels;  // the settings file's names for the devices
    LineTrace trace;
    HaltingTrace halting_trace{trace, signals};
};

// The verbs; each returns the program's exit status.
int run_read(const CliOptions& options, CliSession& session, std::FILE* out);
int run_scan(const CliOptions& options, CliSession& session, std::FILE* out);
int run_watch(const CliOptions& options, CliSession& session, std::FILE* out);
int run_set(const CliOptions& options, CliSession& session, std::FILE* out);
int run_serve(const CliOptions& options, CliSession& session, std::FILE* out);

// "torem: text" on stderr.
void print_error_line(const std::string& text);
