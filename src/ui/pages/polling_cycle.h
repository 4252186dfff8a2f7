#pragma once
#include "shared/window_context.h"

class QAction;
class QObject;
class QTimer;
class ReadingsController;
class TReadingsPage;

// The polling cycle of the readings page: the "пуск"/"стоп" button, the
// choice between a query on request and periodic polling, the period, and
// the timer whose tick checks the address and runs the full query.
class PollingCycle {
public:
    // The timer ("Timer_opros") is the cycle's own, a child of timer_parent.
    PollingCycle(WindowContext& ctx, ReadingsController& readings, TReadingsPage& page, QAction* button,
                 QObject* timer_parent);
    QTimer* timer() const { return Timer_opros; }

    // Back to the window's creation state: no periodic mode, no polling.
    void reset();

    void Timer_oprosTimer();
    void ToolButton1Click(bool down);
    void RGtyp_oprosClick(int index);
    void CBtime_oprosChange(int index);
    void BzaprosClick();
    void TabSheet1Show();
    void TabSheet1Hide();
    void set_opros_interval(int ms);
    // The timer stops while the window is not active and while a search runs.
    void stop();
    void restart_after_search();

    // A tick that came while another handler ran: it runs when that one ends.
    bool tick_pending() const { return tick_pending_; }
    void run_pending_tick();

    bool periodic_mode() const { return periodic_mode_; }
    bool polling_on() const { return polling_on_; }
    // How long a second of the polling period lasts on the timer; tests
    // shorten it so that polling runs in milliseconds.
    void set_polling_second_ms(int ms) { polling_second_ms_ = ms; }
    int polling_second_ms() const { return polling_second_ms_; }

private:
    void polling_button_routine();
    void start_polling();
    void stop_polling();
    void enable_opros();

    WindowContext& ctx_;
    ReadingsController& readings_;
    TReadingsPage& page_;
    QAction* ToolButton1;
    QTimer* Timer_opros;
    bool periodic_mode_ = false;
    bool polling_on_ = false;
    bool tick_pending_ = false;
    int polling_second_ms_ = 1000;
};
