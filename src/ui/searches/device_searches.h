#pragma once
#include <QString>
#include <cstddef>
#include <functional>

#include "shared/window_context.h"
#include "session/searches.h"

class PollingCycle;
class QWidget;
class QWindow;
class TFmsg;

// The device searches of the menu "файл": which addresses answer at the
// current speed (number search), at which speed the current address answers
// (speed search), every device at every speed (device search), and whether
// the current address answers at all (answer check).
class DeviceSearches {
public:
    // window: the wait window's owner; activate: gives the window the focus
    // and runs its activation; show_link: the window shows the address and
    // speed the search has left current.
    DeviceSearches(WindowContext& ctx, PollingCycle& polling, QWidget* window, std::function<void()> activate,
                   std::function<void()> show_link);
    void set_wait_window(TFmsg* msg) { msg_ = msg; }

    void N_poisk_priborClick();
    void N_poisk_numClick();
    void N_poisk_scorClick();
    void N_yes_otvetClick();

    // True, once, when the focus comes back from the wait window that a
    // search has hidden: the search has run the activation for that return.
    bool returned_from_wait_window(const QWindow* before);

private:
    void number_search();
    void speed_search();
    void device_search();
    void answer_check();
    class LoopView;
    void search_addresses(SearchMode mode);
    void show_wait_window(const QString& text);
    void hide_wait_window();  // the main window's activation runs here
    void restart_polling_after_search();
    void set_search_panel(std::size_t panel, const QString& text);

    WindowContext& ctx_;
    PollingCycle& polling_;
    QWidget* window_;
    std::function<void()> activate_;
    std::function<void()> show_link_;
    TFmsg* msg_ = nullptr;
    bool search_ran_activation_ = false;
};
