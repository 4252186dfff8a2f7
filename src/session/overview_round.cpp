/*
 * Runs one device's turn on a line whose devices may differ in speed, and picks the devices that
 * take part. A turn sets the port, reads the measurement block and goes on to texts, settings and
 * keys only when that block was valid. Replies are decoded into the shared core_.dev, so each row
 * copies its values straight after the check, before another device's reply replaces them.
 */
#include "session/overview_round.h"

#include <cerrno>

#include "link/speed_table.h"
#include "protocol/core.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"
#include "session/session_observer.h"
#include "codec/cp1251.h"

namespace {
// Copies the listed members of one device state into another.
template <auto... Members>
void copy_members(const TDeviceState& from, TDeviceState& to) {
    ((to.*Members = from.*Members), ...);
}

constexpr auto copy_measurement =
    copy_members<&TDeviceState::step, &TDeviceState::izmproc, &TDeviceState::izmznach, &TDeviceState::izm_imp,
                 &TDeviceState::proc, &TDeviceState::te, &TDeviceState::procw, &TDeviceState::tew>;
constexpr auto copy_settings =
    copy_members<&TDeviceState::res, &TDeviceState::kol_step, &TDeviceState::por_step, &TDeviceState::light,
                 &TDeviceState::cal_enable, &TDeviceState::v_ind, &TDeviceState::sum_res, &TDeviceState::proc_dopusk>;

constexpr uint16_t kNameRegisters = 3;
constexpr uint16_t kVersionRegisters = 5;
constexpr uint16_t kCoils = 8;

// Blank text gives an empty string. Otherwise the cut runs from the first to the last non-blank: "
// ab \r\n" has them at 1 and 2, so two characters are kept.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
}  // namespace

std::vector<OverviewDevice> devices_on_line(const AdrScor& adr_scor, const TLinkSettings& settings) {
    std::vector<OverviewDevice> devices;
    for (unsigned a = kLowestDeviceAddress; a <= kHighestDeviceAddress; ++a) {
        uint8_t code = adr_scor[a];
        // The current address joins at the PC side's speed even when none is remembered for it; a
        // PC side code of 0 leaves the remembered one in force.
        if (a == settings.sysnum && settings.scor() != 0) code = settings.scor();
        // Keeps the speed_array index valid in set_port_speed, and leaves 0 free there to mean
        // that no speed is set.
        if (code == 0 || code >= speed_array.size()) continue;
        OverviewDevice device;
        device.values.res = device.values.kol_step = device.values.por_step = 0;  // not read yet
        device.address = static_cast<uint8_t>(a);
        device.speed_code = code;
        devices.push_back(device);
    }
    return devices;
}

bool OverviewTurns::poll(OverviewDevice& device) {
    if (!set_port_speed(device.speed_code)) return false;
    read_measurement(device);
    // Silence skips the other reads but still returns true while the port works, so true does not
    // mean that the device answered.
    if (device.silent) return port_still_works();
    read_once(device);
    if (read_keys_) read_keys_of(device);
    return true;
}

// As the searches do: the speed's time-outs and pauses, and the port opened
// at that speed, which the PC side then has.
bool OverviewTurns::set_port_speed(uint8_t code) {
    if (code == port_code_) return true;
    TLinkSettings& s = core_.settings;
    s.baud = speed_array[code];
    core_.link.set_speed(code);
    if (core_.link.last_init_result() != 0) {
        // With the code forgotten, the next turn tries the set-up again even for the same speed.
        port_code_ = 0;
        if (const std::optional<std::string> lost = core_.link.port().lost_connection()) {
            failure_ = *lost;
            return false;
        }
        failure_ = "порт " + s.Com_port + " не открывается на скорости " + std::to_string(s.baud) + " (ошибка " +
                   std::to_string(core_.link.last_init_result()) + ")";
        return false;
    }
    port_code_ = code;
    return true;
}

// A silent device and a dead port look alike to a reception; the port
// tells them apart when asked to discard its input, a gateway by saying
// that its connection is gone.
bool OverviewTurns::port_still_works() {
    ISerialPort& port = core_.link.port();
    // A closed port is not asked to discard but counts as EBADF. The lost connection is looked at
    // before the error, so a gateway's own text wins over a bare number.
    const int error = port.is_open() ? core_.link.discard_input() : EBADF;
    if (const std::optional<std::string> lost = port.lost_connection()) {
        port_code_ = 0;  // the next round connects and sets the speed afresh
        failure_ = *lost;
        return false;
    }
    if (error == 0) return true;
    failure_ = "порт " + core_.settings.Com_port + " не работает (ошибка " + std::to_string(error) + ")";
    return false;
}

void OverviewTurns::read_measurement(OverviewDevice& device) {
    const uint8_t code = core_.master.read_measurement_block(device.address);
    observer_.exchange_shown();
    if (code == rc::ok) {
        copy_measurement(core_.dev, device.values);
        device.measured = true;
        device.silent = false;
        device.last_answer = std::chrono::system_clock::now();
        return;
    }
    // The values, measured and last_answer stay as the last valid block left them; only the
    // failure fields change.
    ++device.failures;
    device.silent = true;
    device.failure_text = trimmed(packet_dump(code, core_.ex));
}

// Each item has its own flag: one that failed is asked again on the next answered turn, while
// those already read cost no further exchange.
void OverviewTurns::read_once(OverviewDevice& device) {
    if (!device.name_read) device.name_read = read_text(device.address, reg::name, kNameRegisters, device.name) == rc::ok;
    if (!device.version_read)
        device.version_read = read_text(device.address, reg::version, kVersionRegisters, device.version) == rc::ok;
    if (!device.settings_read) {
        const uint8_t code = core_.master.read_setting_block(device.address);
        observer_.exchange_shown();
        if (code == rc::ok) copy_settings(core_.dev, device.values);
        device.settings_read = code == rc::ok;
    }
}

// Shows the exchange before checking it, so a bad reply is shown too. On failure text keeps what
// it held.
uint8_t OverviewTurns::read_text(uint8_t address, uint16_t first, uint16_t count, std::string& text) {
    core_.master.read_registers(address, fn::read_input_regs, first, count);
    observer_.exchange_shown();
    const uint8_t code = core_.master.check_answer_input_regs(first, count);
    if (code == rc::ok) text = trimmed(cp1251_to_utf8(core_.dev.text));
    return code;
}

// A failed key read keeps the last known keys and neither counts in failures nor marks the device
// silent.
void OverviewTurns::read_keys_of(OverviewDevice& device) {
    core_.master.read_registers(device.address, fn::read_coils, 0, kCoils);
    observer_.exchange_shown();
    if (core_.master.check_answer_coils() == rc::ok) {
        device.values.key_K1 = core_.dev.key_K1;
        device.values.key_K2 = core_.dev.key_K2;
        device.keys_read = true;
    }
}
