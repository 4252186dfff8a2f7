// torem watch: periodic full queries of one device or several, round-robin,
// one line per reading; a device that stops answering is a line with its
// result code and watching goes on.
#include <chrono>

#include "cli/cli_session.h"
#include "cli/device_record.h"
#include "cli/output.h"
#include "cli/reading_view.h"
#include "cli/watch_publishing.h"
#include "link/speed_table.h"
#include "protocol/result_codes.h"
#include "protocol/core.h"
#include "session/activation.h"
#include "session/device_reads.h"
#include "session/polling_tick.h"
#include "session/readings_row.h"
#include "session/searches.h"
#include "link/serial_link.h"

namespace {
using Clock = std::chrono::steady_clock;

// The port at the device's speed, with that speed's pauses and time-outs,
// set up again only when the speed changes. port_baud is the speed the port
// was last set up at, 0 when a speed search has left it elsewhere.
bool set_speed_for(CliSession& session, uint8_t address, uint32_t& port_baud) {
    const uint32_t baud = speed_array[session.adr_scor[address]];
    if (baud == port_baud) return true;
    session.core.settings.baud = baud;
    port_baud = set_up_port(session.core) == 0 ? baud : 0;
    return port_baud != 0;
}

// Without --speed each device is watched at the speed it is found at: the
// PC side's speed when it answers there, else the first of the six that it
// answers at. A device found at none is watched at the PC side's speed.
void find_speeds(const CliOptions& options, CliSession& session, const std::vector<uint8_t>& addresses,
                 uint32_t& port_baud) {
    const uint8_t current = session.core.settings.scor();
    for (const uint8_t address : addresses) {
        session.adr_scor[address] = current;
        if (options.speed || session.signals.signalled()) continue;
        if (!set_speed_for(session, address, port_baud)) return;
        if (answers(session.core, address)) continue;
        const uint8_t found = speed_search(session.core, session.adr_scor, address);
        session.adr_scor[address] = found ? found : current;
        port_baud = 0;
    }
}

class Readings {
public:
    Readings(const CliOptions& options, std::FILE* out) : options_(options), output_(out, options.json) {
        if (options.csv) output_.line(csv_line(readings_header()));
    }

    // Returns the reading as the watch's JSON has it, whatever the output.
    Record reading(const TDeviceState& dev, uint8_t address, uint32_t baud, const ReadingView& view) {
        const auto now = std::chrono::system_clock::now();
        Record record = reading_record(dev, address, baud, view.name, view.version, view.display, now);
        // A watch reads no name or version: their columns are left out.
        record.erase(record.begin() + 2, record.begin() + 4);
        if (options_.csv) {
            output_.line(csv_line(readings_row(dev, address, rfc3339(now))));
            return record;
        }
        if (options_.json) {
            output_.row(record);
            return record;
        }
        // The table keeps one column per number; JSON keeps the groups too.
        Record row = record;
        std::erase_if(row, [](const Field& f) { return f.kind == Field::Kind::object || f.key == "display"; });
        output_.row(row);
        return record;
    }

    void failure(uint8_t address, uint8_t code) {
        const auto now = std::chrono::system_clock::now();
        if (options_.csv) {
            output_.line(csv_line(silent_readings_row(address, rfc3339(now))));
            print_error_line("адрес " + std::to_string(address) + ": " + code_text(code));
            return;
        }
        if (!options_.json) print_error_line("адрес " + std::to_string(address) + ": " + code_text(code));
        output_.row(failure_record(address, code, now));
    }

private:
    const CliOptions& options_;
    Output output_;
};

// The device's own name and version for its discovery configs, read once
// when it first answers; the line's next exchange waits for these two only.
void publish_discovery(CliSession& session, uint8_t address, WatchPublishing& publishing) {
    ReadingView named;
    read_name(session.ex, address, named);
    read_version(session.ex, address, named);
    const auto text = [](const std::optional<std::string>& t) { return t ? std::optional(device_text(*t)) : std::nullopt; };
    publishing.discovery(address, std::nullopt, text(named.name), text(named.version));
}

// The line as the topics name it: the port the command line gave, else
// the settings file's COM1 or COM2.
std::string line_name(const CliOptions& options, const CliSession& session) {
    return options.port ? *options.port : session.core.settings.Com_port;
}
}  // namespace

int run_watch(const CliOptions& options, CliSession& session, std::FILE* out) {
    std::string error;
    if (!session.open_port(error)) {
        print_error_line(error);
        return cli_status::port_failed;
    }
    const std::vector<uint8_t> addresses =
        options.addresses.empty() ? std::vector<uint8_t>{session.core.settings.sysnum} : options.addresses;
    const auto period = std::chrono::seconds(options.period.value_or(session.core.settings.period));
    uint32_t port_baud = session.core.settings.baud;
    std::optional<WatchPublishing> publishing;
    if (options.mqtt) {
        publishing.emplace(options, line_name(options, session));
        if (!publishing->start(error)) {
            print_error_line(error);
            return cli_status::bad_command_line;
        }
    }
    const auto refused = [&] { return publishing && publishing->refused(); };

    if (refused()) return cli_status::port_failed;
    try {
        find_speeds(options, session, addresses, port_baud);
    } catch (const SearchAborted&) {
        return session.signals.exit_status();
    }

    Readings readings(options, out);
    bool any_failed = false;
    for (unsigned round = 0; !options.count || round < *options.count; ++round) {
        const auto round_start = Clock::now();
        for (const uint8_t address : addresses) {
            if (session.signals.signalled()) return session.signals.exit_status();
            if (refused()) return cli_status::port_failed;
            if (!set_speed_for(session, address, port_baud)) {
                print_error_line("порт " + session.port_text() + " не открывается");
                return cli_status::port_failed;
            }
            ReadingView view;
            session.checks.reset();
            polling_tick(session.ex, session.adr_scor, address, view);
            if (session.signals.halted()) return session.signals.exit_status();
            if (view.silent || !view.query_succeeded) {
                any_failed = true;
                readings.failure(address, session.checks.first_failure());
                if (publishing) publishing->failure(address);
            } else {
                const Record record = readings.reading(session.core.dev, address, session.core.settings.baud, view);
                if (!publishing) continue;
                if (publishing->wants_discovery(address)) publish_discovery(session, address, *publishing);
                publishing->reading(address, json_line(record));
            }
        }
        if (options.count && round + 1 == *options.count) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(round_start + period - Clock::now());
        if (left.count() > 0 && !session.signals.wait_ms(static_cast<unsigned>(left.count()), true)) break;
    }
    if (session.signals.signalled()) return session.signals.exit_status();
    if (refused()) return cli_status::port_failed;
    return any_failed ? cli_status::device_failed : cli_status::done;
}
