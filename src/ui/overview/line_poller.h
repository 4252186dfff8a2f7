#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

#include "overview/overview_line.h"
#include "overview/overview_row.h"

// Polls every device known on the line round-robin, without widgets: each
// round reads the measurement block of each device once, at that device's
// own speed (the port is set to each speed as the searches do); a device
// that answers it is asked its name, version and settings once. Each device's turn runs alone
// through the window's run_exclusive; the event loop runs between turns.
//
// The decoding writes into the one TDeviceState; each row copies out what a
// valid reply decoded right after the check. The caller keeps the state the
// main window showed and puts it back when the overview ends.
class LinePoller : public QObject {
    Q_OBJECT
public:
    explicit LinePoller(OverviewLine line, QObject* parent = nullptr);

    // The devices: each address with a known speed, and the current one.
    static std::vector<OverviewRow> devices_on_line(const std::array<uint8_t, 248>& adr_scor,
                                                    const TLinkSettings& settings);

    // Starts the rounds, the first at once; one every period_ms from the
    // start of the one before, or right after it when it took longer.
    void start(int period_ms);
    void stop();
    bool running() const { return running_; }
    // True while a device's turn is in progress.
    bool in_turn() const { return in_turn_; }
    void set_period_ms(int period_ms) { period_ms_ = period_ms; }
    // The keys K1 and K2 cost one more exchange per device per round.
    void set_read_keys(bool on) { read_keys_ = on; }
    bool read_keys() const { return read_keys_; }

    const std::vector<OverviewRow>& rows() const { return rows_; }
    int rounds_done() const { return rounds_done_; }

signals:
    void row_changed(int index);
    void round_finished();  // every device has had its turn in this round
    // The port could not be set up or failed: the round stops, and so do
    // the rounds after it.
    void port_failed(const QString& text);

private:
    void begin_round();
    void next_turn();
    void schedule_next_round();
    // One device's turn; false on a port failure.
    bool poll_device(OverviewRow& row);
    bool set_port_speed(uint8_t code);
    void read_once(OverviewRow& row);
    // A block read, shown in the monitor; a valid reply's values go into the row.
    uint8_t read_block(uint8_t (ModbusMaster::*read)(), void (*copy)(const TDeviceState&, TDeviceState&),
                       OverviewRow& row);
    uint8_t read_text(uint16_t first, uint16_t count, QString& text);
    void read_measurement(OverviewRow& row);
    bool port_still_works();
    void exchange_shown();

    OverviewLine line_;
    std::vector<OverviewRow> rows_;
    QTimer round_timer_;
    QElapsedTimer round_clock_;
    int period_ms_ = 2000;
    std::size_t turn_ = 0;
    uint8_t port_code_ = 0;  // speed code the port is set to; 0 before the first set-up
    bool running_ = false;
    bool in_turn_ = false;
    bool read_keys_ = false;
    int rounds_done_ = 0;
    QString port_failure_;
};
