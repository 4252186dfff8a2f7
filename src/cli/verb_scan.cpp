// torem scan: the number search, the speed search of one address and the
// device search, each device printed as it is found.
#include "cli/cli_session.h"
#include "cli/device_record.h"
#include "cli/output.h"
#include "cli/reading_view.h"
#include "cli/scan_progress.h"
#include "link/speed_table.h"
#include "session/device_reads.h"
#include "session/searches.h"

namespace {
// A code past the end of the table gives 0 instead of an out-of-range read.
uint32_t speed_of(uint8_t code) { return code < speed_array.size() ? speed_array[code] : 0; }

// The found device's name and version, read at the speed it answered at,
// where the search left the port; then its line.
void print_found(CliSession& session, Output& output, ScanProgress& progress, uint8_t address, uint8_t code) {
    ReadingView view;
    read_name(session.ex, address, view);
    read_version(session.ex, address, view);
    // The halt may have interrupted the two reads, so no row is made from them.
    if (session.signals.halted()) return;
    // The progress line ends without a newline; uncleared, the row would be written onto it when
    // both go to one terminal.
    progress.clear();
    Record record = found_record(address, speed_of(code), view.name, view.version);
    add_label(record, session.labels, address);
    output.row(record);
}

// Takes the callbacks of the address search, printing and counting devices as they answer and
// moving the bar. The count lets run_scan() tell an empty search from a successful one. The empty
// overrides are events that need no output here, as each device already has its row.
class ScanView : public ISearchView {
public:
    ScanView(CliSession& session, Output& output, ScanProgress& progress)
        : session_(session), output_(output), progress_(progress) {}

    // A single probe reports the speed the port is set to; after a scan of speeds the speed is
    // looked up from the code instead.
    void address_probed(uint8_t address, uint8_t code) override { scanned(address, code, session_.core.settings.baud); }
    void speeds_scanned(uint8_t address, uint8_t code) override { scanned(address, code, speed_of(code)); }
    void stopped_after(uint8_t) override {}
    void loop_ended() override { progress_.clear(); }
    void found_device_set(uint8_t) override {}
    void summary(const std::vector<uint8_t>&) override {}

    int found = 0;

private:
    void scanned(uint8_t address, uint8_t code, uint32_t baud) {
        // Code 0 stands for no answer; another value is the speed code at which the device
        // answered.
        if (code != 0) {
            ++found;
            print_found(session_, output_, progress_, address, code);
        }
        // The bar's total is the highest address, so the address itself serves as the number of
        // steps: 50 of 247 fills 50 * 30 / 247 = 6 marks. It comes after the row because
        // print_found() clears the bar.
        progress_.step(address, address, baud);
    }

    CliSession& session_;
    Output& output_;
    ScanProgress& progress_;
};

int search_one_address(CliSession& session, Output& output, uint8_t address) {
    // A total of 0 keeps the bar from being drawn; the object exists because print_found() takes
    // one.
    ScanProgress progress(stderr, 0);
    const uint8_t code = speed_search(session.core, session.adr_scor, address);
    // Tested before the code, so that an interrupted search is not reported as a device that does
    // not answer.
    if (session.signals.halted()) return session.signals.exit_status();
    if (code == 0) {
        print_error_line("№" + std::to_string(address) + " не отвечает ни на одной из скоростей");
        return cli_status::device_failed;
    }
    // print_found() reads from the device, so the speed just found is applied first.
    use_speed(session.core, code);
    print_found(session, output, progress, address, code);
    // An interrupt short of a halt still lets the device be printed, but it decides the exit
    // status.
    return session.signals.signalled() ? session.signals.exit_status() : cli_status::done;
}
}  // namespace

int run_scan(const CliOptions& options, CliSession& session, std::FILE* out) {
    Output output(out, options.json);
    std::string error;
    if (!session.open_port(error)) {
        print_error_line(error);
        return cli_status::port_failed;
    }
    // SearchAborted unwinds through this block, so the destructor of progress clears the bar
    // before the handler returns the status.
    try {
        if (!options.addresses.empty()) return search_one_address(session, output, options.addresses.front());
        ScanProgress progress(stderr, kHighestDeviceAddress);
        ScanView view(session, output, progress);
        search_addresses(session.core, session.adr_scor, options.all ? SearchMode::device : SearchMode::number, view);
        // A search ended early has not tried every address, so the signal takes precedence over
        // the message that nothing answers.
        if (session.signals.signalled()) return session.signals.exit_status();
        if (view.found == 0) {
            print_error_line(options.all ? "не отвечает ни один прибор ни на одной из скоростей"
                                         : "на скорости " + std::to_string(session.core.settings.baud) +
                                               " не отвечает ни один номер из 1..247");
            return cli_status::device_failed;
        }
        return cli_status::done;
    } catch (const SearchAborted&) {
        return session.signals.exit_status();
    }
}
