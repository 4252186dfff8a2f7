#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

#include "overview/overview_line.h"
#include "overview/overview_row.h"
#include "session/overview_round.h"

// Schedules the line overview's rounds, without widgets: each round gives
// every device known on the line one turn (OverviewTurns), each alone through
// the window's run_exclusive; the event loop runs between turns.
//
// The decoding writes into the one TDeviceState; each row copies out what a
// valid reply decoded right after the check. The caller keeps the state the
// main window showed and puts it back when the overview ends.
class LinePoller : public QObject {
    Q_OBJECT
public:
    explicit LinePoller(OverviewLine line, QObject* parent = nullptr);

    // The devices: each address with a known speed, and the current one.
    static std::vector<OverviewRow> devices_on_line(const AdrScor& adr_scor, const TLinkSettings& settings) {
        return ::devices_on_line(adr_scor, settings);
    }

    // Starts the rounds, the first at once; one every period_ms from the
    // start of the one before, or right after it when it took longer.
    void start(int period_ms);
    void stop();
    bool running() const { return running_; }
    // True while a device's turn is in progress.
    bool in_turn() const { return in_turn_; }
    void set_period_ms(int period_ms) { period_ms_ = period_ms; }
    // The keys K1 and K2 cost one more exchange per device per round.
    void set_read_keys(bool on) { turns_.set_read_keys(on); }
    bool read_keys() const { return turns_.read_keys(); }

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
    OverviewLine line_;
    OverviewTurns turns_;
    std::vector<OverviewRow> rows_;
    QTimer round_timer_;
    QElapsedTimer round_clock_;
    int period_ms_ = 2000;
    std::size_t turn_ = 0;
    bool running_ = false;
    bool in_turn_ = false;
    int rounds_done_ = 0;
};
