#pragma once
#include <memory>

class QAction;
class TrendView;
struct WindowContext;

// The trend's wiring into the main window, all in one place: a window of
// its own fed by the outcome of every full query, opened by "тренд" in the
// toolbar and the "НАСТРОЙКИ" menu. It takes the context the pages take and
// finds its places through it. It stands apart from the program's windows
// as the help window does, so that using it neither deactivates the main
// window nor pauses polling.
class TrendHook {
public:
    explicit TrendHook(WindowContext& ctx);
    ~TrendHook();
    TrendHook(const TrendHook&) = delete;
    TrendHook& operator=(const TrendHook&) = delete;

    TrendView& view() { return *view_; }
    QAction* action() const { return action_; }
    void open();

private:
    WindowContext& ctx_;
    std::unique_ptr<TrendView> view_;
    QAction* action_ = nullptr;
};
