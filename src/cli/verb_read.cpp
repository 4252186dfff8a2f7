// torem read: the activation's exchanges for one device, the result printed.
#include <chrono>

#include "cli/cli_session.h"
#include "cli/device_record.h"
#include "cli/output.h"
#include "cli/reading_view.h"
#include "protocol/result_codes.h"
#include "session/activation.h"

// Runs the activation with a ReadingView collecting what is read, then picks one of three
// outcomes. A halt prints no record, a silent device gives a failure record, and a device that
// answered is printed even if some exchange failed.
int run_read(const CliOptions& options, CliSession& session, std::FILE* out) {
    Output output(out, options.json);
    std::string error;
    if (!session.open_port(error)) {
        print_error_line(error);
        return cli_status::port_failed;
    }
    const uint8_t address = session.core.settings.sysnum;
    ReadingView view;
    // Reset before the exchanges, because first_failure() afterwards decides the printed code and
    // the exit status.
    session.checks.reset();
    activate(session.core, session.adr_scor, session.ex, view);
    // A halt may have cut the reads short, so it is tested before a record is made of them.
    if (session.signals.halted()) return session.signals.exit_status();
    const auto now = std::chrono::system_clock::now();

    const uint8_t failure = session.checks.first_failure();
    if (view.silent) {
        print_error_line("адрес " + std::to_string(address) + ": " + code_text(failure));
        Record record = failure_record(address, failure, now);
        add_label(record, session.labels, address);
        // Table mode has only the stderr line above for a silent device.
        if (options.json) output.block(record);
        return cli_status::device_failed;
    }
    Record record = reading_record(session.core.dev, address, session.core.settings.baud, view.name, view.version,
                                   view.display, now);
    add_label(record, session.labels, address);
    // A partial reading is still printed, with the code added, and the exit status reports the
    // failure.
    if (failure != rc::ok) {
        // Each failed group is already on stderr with its bytes.
        record.push_back(integer_field("code", failure));
        record.push_back(text_field("text", code_text(failure)));
    }
    output.block(record);
    return failure == rc::ok ? cli_status::done : cli_status::device_failed;
}
