#include "overview/line_poller.h"

#include <algorithm>
#include <cerrno>

#include "link/speed_table.h"
#include "text/cp1251.h"
#include "protocol/register_map.h"
#include "protocol/result_codes.h"

namespace {
constexpr int kBusyRetryMs = 20;  // another operation holds the line: try again soon

// Copies the listed members of one device state into another.
template <auto... Members>
void copy_members(const TDeviceState& from, TDeviceState& to) {
    ((to.*Members = from.*Members), ...);
}

using CopyDecoded = void (*)(const TDeviceState& from, TDeviceState& to);

// What each block read decodes, copied into a row's own state.
constexpr CopyDecoded copy_measurement =
    copy_members<&TDeviceState::step, &TDeviceState::izmproc, &TDeviceState::izmznach, &TDeviceState::izm_imp,
                 &TDeviceState::proc, &TDeviceState::te, &TDeviceState::procw, &TDeviceState::tew>;
constexpr CopyDecoded copy_settings =
    copy_members<&TDeviceState::res, &TDeviceState::kol_step, &TDeviceState::por_step, &TDeviceState::light,
                 &TDeviceState::cal_enable, &TDeviceState::v_ind, &TDeviceState::sum_res, &TDeviceState::proc_dopusk>;
}  // namespace

LinePoller::LinePoller(OverviewLine line, QObject* parent) : QObject(parent), line_(std::move(line)) {
    rows_ = devices_on_line(line_.adr_scor, line_.settings);
    round_timer_.setSingleShot(true);
    connect(&round_timer_, &QTimer::timeout, this, &LinePoller::begin_round);
}

std::vector<OverviewRow> LinePoller::devices_on_line(const std::array<uint8_t, 248>& adr_scor,
                                                     const TLinkSettings& settings) {
    std::vector<OverviewRow> rows;
    for (unsigned a = kLowestDeviceAddress; a <= kHighestDeviceAddress; ++a) {
        uint8_t code = adr_scor[a];
        // The current device at the speed the main window talks to it,
        // which the user may have chosen since its speed was remembered.
        if (a == settings.sysnum && speed_to_code(settings.baud) != 0) code = speed_to_code(settings.baud);
        if (code == 0 && a == settings.sysnum) code = settings.scor;
        if (code == 0 || code >= speed_array.size()) continue;
        OverviewRow row;
        row.values.res = row.values.kol_step = row.values.por_step = 0;  // not read yet
        row.address = static_cast<uint8_t>(a);
        row.speed_code = code;
        rows.push_back(row);
    }
    return rows;
}

void LinePoller::start(int period_ms) {
    period_ms_ = period_ms;
    running_ = true;
    port_failure_.clear();
    port_code_ = 0;  // whatever the port was set to, each device's speed is set afresh
    if (!in_turn_) begin_round();
}

void LinePoller::stop() {
    running_ = false;
    round_timer_.stop();
}

void LinePoller::begin_round() {
    if (!running_ || rows_.empty()) return;
    round_clock_.start();
    turn_ = 0;
    next_turn();
}

void LinePoller::next_turn() {
    if (!running_) return;
    if (turn_ >= rows_.size()) {
        ++rounds_done_;
        emit round_finished();
        schedule_next_round();
        return;
    }
    bool port_ok = true;
    in_turn_ = true;
    const bool ran = line_.run_exclusive([&] { port_ok = poll_device(rows_[turn_]); });
    in_turn_ = false;
    if (!ran) {
        QTimer::singleShot(kBusyRetryMs, this, &LinePoller::next_turn);
        return;
    }
    emit row_changed(static_cast<int>(turn_));
    if (!port_ok) {
        stop();
        emit port_failed(port_failure_);
        return;
    }
    ++turn_;
    // The event loop runs between two devices: the window repaints and takes input.
    QTimer::singleShot(0, this, &LinePoller::next_turn);
}

void LinePoller::schedule_next_round() {
    if (!running_) return;
    const qint64 left = period_ms_ - round_clock_.elapsed();
    round_timer_.start(static_cast<int>(std::max<qint64>(0, left)));
}

bool LinePoller::poll_device(OverviewRow& row) {
    if (!set_port_speed(row.speed_code)) return false;
    line_.settings.sysnum = row.address;
    read_measurement(row);
    if (row.silent) return port_still_works();
    read_once(row);
    if (read_keys_) {
        line_.master.read_registers(fn::read_coils, 0, 8);
        exchange_shown();
        if (line_.master.check_answer_coils() == rc::ok) {
            row.values.key_K1 = line_.device.key_K1;
            row.values.key_K2 = line_.device.key_K2;
            row.keys_read = true;
        }
    }
    return true;
}

// As the searches do: the speed's time-outs and pauses, and the port opened
// at that speed. The speed code goes with it, for the waits of each reply.
bool LinePoller::set_port_speed(uint8_t code) {
    if (code == port_code_) return true;
    TLinkSettings& s = line_.settings;
    s.scor = code;
    s.baud = speed_array[code];
    SerialLink& link = line_.master.link();
    link.set_speed(code);
    if (link.last_init_result() != 0) {
        port_code_ = 0;
        port_failure_ = QStringLiteral("порт %1 не открывается на скорости %2 (ошибка %3)")
                            .arg(QString::fromStdString(s.Com_port))
                            .arg(s.baud)
                            .arg(link.last_init_result());
        return false;
    }
    port_code_ = code;
    return true;
}

// A silent device and a dead port look alike to a reception; the port
// tells them apart when asked to discard its input.
bool LinePoller::port_still_works() {
    ISerialPort& port = line_.master.link().port();
    const int error = port.is_open() ? port.discard_input() : EBADF;
    if (error == 0) return true;
    port_failure_ = QStringLiteral("порт %1 не работает (ошибка %2)")
                        .arg(QString::fromStdString(line_.settings.Com_port))
                        .arg(error);
    return false;
}

void LinePoller::read_once(OverviewRow& row) {
    if (!row.name_read) row.name_read = read_text(reg::name, 3, row.name) == rc::ok;
    if (!row.version_read) row.version_read = read_text(reg::version, 5, row.version) == rc::ok;
    if (!row.settings_read)
        row.settings_read = read_block(&ModbusMaster::read_setting_block, copy_settings, row) == rc::ok;
}

uint8_t LinePoller::read_block(uint8_t (ModbusMaster::*read)(), CopyDecoded copy, OverviewRow& row) {
    const uint8_t code = (line_.master.*read)();
    exchange_shown();
    if (code == rc::ok) copy(line_.device, row.values);
    return code;
}

uint8_t LinePoller::read_text(uint16_t first, uint16_t count, QString& text) {
    line_.master.read_registers(fn::read_input_regs, first, count);
    exchange_shown();
    const uint8_t code = line_.master.check_answer_input_regs(first, count);
    if (code == rc::ok) text = QString::fromStdString(cp1251_to_utf8(line_.device.text)).trimmed();
    return code;
}

void LinePoller::read_measurement(OverviewRow& row) {
    const uint8_t code = read_block(&ModbusMaster::read_measurement_block, copy_measurement, row);
    if (code == rc::ok) {
        row.measured = true;
        row.silent = false;
        row.last_answer = QDateTime::currentDateTime();
        return;
    }
    ++row.failures;
    row.silent = true;
    row.failure_text = QString::fromStdString(packet_dump(code, line_.master.exchange())).trimmed();
}

void LinePoller::exchange_shown() {
    if (line_.show_packets) line_.show_packets();
}
