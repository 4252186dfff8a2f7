// torem watch: periodic full queries of one device or several, round-robin,
// one line per reading; a device that stops answering is a line with its
// result code and watching goes on.
#include <chrono>
#include <cstdio>
#include <optional>

#include "cli/cli_session.h"
#include "cli/device_record.h"
#include "cli/health_record.h"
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

// The line's statistics: one record per device asked, then the line's. With
// --csv they go to stderr, so that stdout stays one CSV file.
class Statistics {
public:
    Statistics(const CliOptions& options, Core& core, const DeviceLabels& labels, std::FILE* out,
               WatchPublishing* publishing)
        : options_(options), core_(core), labels_(labels), out_(options.csv ? stderr : out), publishing_(publishing) {}

    void round_done(unsigned rounds) {
        if (options_.stats_every && rounds % *options_.stats_every == 0) print(true);
    }
    // Once more at the end, unless nothing went over the line since they
    // were last printed.
    void ended() {
        if (!printed_requests_ || *printed_requests_ != core_.health.line().counts.requests) print(false);
    }

private:
    // The broker gets them every N rounds only, not from a run that ends.
    void print(bool publish) {
        printed_requests_ = core_.health.line().counts.requests;
        Output output(out_, options_.json);
        const int64_t now_us = core_.link.now_us();
        const auto now = std::chrono::system_clock::now();
        for (const DeviceHealth* d : core_.health.devices()) {
            Record record = device_health_record(*d, now_us, now);
            add_label(record, labels_, d->address);
            output.row(record);
            if (publish && publishing_) publishing_->publish_stats(d->address, json_line(record));
        }
        output.row(line_health_record(core_.health.line(), now_us, now));
        std::fflush(out_);
    }

    const CliOptions& options_;
    Core& core_;
    const DeviceLabels& labels_;
    std::FILE* out_;
    std::optional<uint64_t> printed_requests_;
    WatchPublishing* publishing_;  // null without --mqtt
};

class Readings {
public:
    Readings(const CliOptions& options, const DeviceLabels& labels, std::FILE* out)
        : options_(options), labels_(labels), output_(out, options.json) {
        if (options.csv) output_.line(csv_line(readings_header()));
    }

    // The reading as printed, and as its JSON object for the broker.
    Record reading(const TDeviceState& dev, uint8_t address, uint32_t baud, const ReadingView& view) {
        const auto now = std::chrono::system_clock::now();
        Record record = reading_record(dev, address, baud, view.name, view.version, view.display, now);
        // A watch reads no name or version: their columns are left out.
        record.erase(record.begin() + 2, record.begin() + 4);
        add_label(record, labels_, address);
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
        Record record = failure_record(address, code, now);
        add_label(record, labels_, address);
        output_.row(record);
    }

private:
    const CliOptions& options_;
    const DeviceLabels& labels_;
    Output output_;
};

// The device's own name and version for its discovery configs, read once
// when it first answers; the line's next exchange waits for these two only.
// The user's name for it, when the settings file has one, names it first.
void publish_discovery(CliSession& session, uint8_t address, WatchPublishing& publishing) {
    ReadingView named;
    read_name(session.ex, address, named);
    read_version(session.ex, address, named);
    const auto text = [](const std::optional<std::string>& t) { return t ? std::optional(device_text(*t)) : std::nullopt; };
    const std::string label = label_or(session.labels, address, "");
    publishing.discovery(address, label.empty() ? std::nullopt : std::optional(label), text(named.name),
                         text(named.version));
}

// The line as the topics name it: the port the command line gave, else
// the settings file's COM1 or COM2.
std::string line_name(const CliOptions& options, const CliSession& session) {
    return options.port ? *options.port : session.core.settings.Com_port;
}

// The rounds until --count, a signal, a port that fails or a broker that
// refuses the login.
int watch_rounds(const CliOptions& options, CliSession& session, const std::vector<uint8_t>& addresses,
                 uint32_t& port_baud, Readings& readings, Statistics& statistics, WatchPublishing* publishing) {
    const auto refused = [&] { return publishing && publishing->refused(); };
    const auto period = std::chrono::seconds(options.period.value_or(session.core.settings.period));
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
        statistics.round_done(round + 1);
        if (options.count && round + 1 == *options.count) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(round_start + period - Clock::now());
        if (left.count() > 0 && !session.signals.wait_ms(static_cast<unsigned>(left.count()), true)) break;
    }
    if (session.signals.signalled()) return session.signals.exit_status();
    if (refused()) return cli_status::port_failed;
    return any_failed ? cli_status::device_failed : cli_status::done;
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
    uint32_t port_baud = session.core.settings.baud;
    std::optional<WatchPublishing> publishing;
    if (options.mqtt) {
        publishing.emplace(options, line_name(options, session));
        if (!publishing->start(error)) {
            print_error_line(error);
            return cli_status::bad_command_line;
        }
        if (publishing->refused()) return cli_status::port_failed;
    }
    try {
        find_speeds(options, session, addresses, port_baud);
    } catch (const SearchAborted&) {
        return session.signals.exit_status();
    }

    WatchPublishing* publisher = publishing ? &*publishing : nullptr;
    Readings readings(options, session.labels, out);
    Statistics statistics(options, session.core, session.labels, out, publisher);
    const int status = watch_rounds(options, session, addresses, port_baud, readings, statistics, publisher);
    statistics.ended();
    return status;
}
