#pragma once
#include <QPointer>

class QAction;
class TFobzor;
struct WindowContext;

// The line overview on the main window: its entry in the menu "файл", its
// toolbar button, and the window while it is open. It takes the context the
// pages take: the line through the window's arbiter, the rest through the
// window's places.
class OverviewHook {
public:
    explicit OverviewHook(WindowContext& ctx);
    OverviewHook(const OverviewHook&) = delete;
    OverviewHook& operator=(const OverviewHook&) = delete;

    QAction* menu_entry() const { return N_obzor_; }
    QAction* tool_button() const { return ToolButton_obzor_; }
    // The window while it is open, else null.
    TFobzor* window() const;
    // Opens the window, unless it is open or a handler holds the line.
    void open();

private:
    WindowContext& ctx_;
    QAction* N_obzor_ = nullptr;
    QAction* ToolButton_obzor_ = nullptr;
    QPointer<TFobzor> window_;
};
