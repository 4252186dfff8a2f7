#pragma once
#include <memory>

class QAction;
class TFglav;
class TrendView;

// The trend's wiring into the main window, all in one place: a window of
// its own fed by the outcome of every full query, opened by "тренд" in the
// toolbar and the "НАСТРОЙКИ" menu. It stands apart from the program's
// windows as the help window does, so that using it neither deactivates the
// main window nor pauses polling.
class TrendHook {
public:
    explicit TrendHook(TFglav& glav);
    ~TrendHook();
    TrendHook(const TrendHook&) = delete;
    TrendHook& operator=(const TrendHook&) = delete;

    TrendView& view() { return *view_; }
    QAction* action() const { return action_; }
    void open();

private:
    TFglav& glav_;
    std::unique_ptr<TrendView> view_;
    QAction* action_ = nullptr;
};
