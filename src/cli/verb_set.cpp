// torem set: each value written as the pages write it, read back, and
// printed as before → after. The ranges were checked on the command line,
// so a value outside them never reaches the line.
#include <chrono>
#include <functional>

#include "cli/cli_session.h"
#include "cli/device_record.h"
#include "cli/output.h"
#include "protocol/modbus_master.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/setting_writes.h"

namespace {
// One settable value: the option that asks for it, its register, the function that writes it and
// the one that shows it. A new setting needs only a new row, as run_set treats them alike apart
// from the address.
struct SettingRow {
    const char* key;
    // A member pointer, so the shared table holds no option values; an empty optional means the
    // setting was not asked for.
    std::optional<uint8_t> CliOptions::*wanted;
    uint16_t reg;
    uint8_t (*write)(DeviceExchange&, uint8_t, uint8_t);
    // Builds the printed field from the device state, so it shows what the last read left there.
    std::function<Field(const TDeviceState&, const char*)> value;
};

Field number_of(uint8_t TDeviceState::*field, const TDeviceState& dev, const char* key) {
    return integer_field(key, dev.*field);
}

// In the order they are written: the address last, as the device answers at
// the new one from then on.
const std::vector<SettingRow>& setting_rows() {
    static const std::vector<SettingRow> rows = {
        {"resistance", &CliOptions::resistance, reg::res, write_res,
         [](const TDeviceState& d, const char* k) { return number_of(&TDeviceState::res, d, k); }},
        {"brightness", &CliOptions::brightness, reg::light, write_light,
         [](const TDeviceState& d, const char* k) { return number_of(&TDeviceState::light, d, k); }},
        {"mode", &CliOptions::mode, reg::v_ind, write_v_ind,
         [](const TDeviceState& d, const char* k) { return text_field(k, mode_name(d.v_ind)); }},
        {"address", &CliOptions::new_address, reg::address, write_address,
         [](const TDeviceState& d, const char* k) { return integer_field(k, d.reported_sysnum.value_or(0)); }},
    };
    return rows;
}

// Reads the setting's register into the device state; the read's code.
uint8_t read_setting(CliSession& session, uint8_t address, const SettingRow& row) {
    return session.ex.read(address, fn::read_holding, row.reg, 1);
}

// Both fields arrive under the setting's own key, so copies are renamed: resistance going from 5
// to 7 gives setting "resistance", before 5, after 7.
Record change_record(uint8_t address, const SettingRow& row, const Field& before, const Field& after) {
    Field b = before, a = after;
    b.key = "before";
    a.key = "after";
    return {integer_field("address", address), text_field("setting", row.key), b, a,
            text_field("time", rfc3339(std::chrono::system_clock::now()))};
}
}  // namespace

int run_set(const CliOptions& options, CliSession& session, std::FILE* out) {
    Output output(out, options.json);
    std::string error;
    if (!session.open_port(error)) {
        print_error_line(error);
        return cli_status::port_failed;
    }
    uint8_t address = session.core.settings.sysnum;
    // A reference: both reads of a setting land in this one state.
    TDeviceState& dev = session.core.dev;
    for (const SettingRow& row : setting_rows()) {
        const std::optional<uint8_t>& wanted = options.*row.wanted;
        if (!wanted) continue;
        uint8_t code = read_setting(session, address, row);
        // Taken now because the read after the write replaces the value in dev. After a failed
        // read it goes unused, as the loop returns below.
        const Field before = row.value(dev, row.key);
        if (code == rc::ok) code = row.write(session.ex, address, *wanted);
        // Must come between the write and the read-back. Changing 5 to 9 writes to 5, then reads
        // from 9, and the printed line or error names 9.
        if (code == rc::ok && row.reg == reg::address) address = *wanted;
        if (code == rc::ok) code = read_setting(session, address, row);
        // Tested before the code, so that an interrupted exchange ends with the signal's status
        // and not as a device failure.
        if (session.signals.halted()) return session.signals.exit_status();
        if (code != rc::ok) {
            print_error_line("адрес " + std::to_string(address) + ", " + row.key + ": " + code_text(code));
            if (options.json) output.row(failure_record(address, code, std::chrono::system_clock::now()));
            // The first failure ends the run: settings written earlier stay written, and later
            // rows are not tried.
            return cli_status::device_failed;
        }
        const Field after = row.value(dev, row.key);
        if (options.json)
            output.row(change_record(address, row, before, after));
        else
            output.line("адрес " + std::to_string(address) + ": " + row.key + " " + table_text(before) + " → " +
                        table_text(after));
    }
    return cli_status::done;
}
