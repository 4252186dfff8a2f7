#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "link/link_settings.h"
#include "session/speed_memory.h"

class QAction;
class QListWidget;
class QObject;
class QTimer;
class TFglav;

// What a window test sees and does on the main window, through the window's
// own surface: its controls found by their object names, and the link state
// and speed memory through the context its pages share. Tests reach the
// window through this, so that the window's fields can change beneath them.
class MainWindowDriver {
public:
    explicit MainWindowDriver(TFglav& window) : window_(window) {}

    // The page on show: 0 readings, 1 parameters, 2 calibration.
    int page() const;
    void show_page(int index) const;

    // The information list under the monitor.
    QStringList info_lines() const;
    QListWidget& info_list() const;
    void clear_info() const;

    // The status bar's six panels, left to right.
    QStringList status() const;

    // The left column as it reads: the entries chosen in its lists, the
    // address in its box, and the polling period.
    struct LeftColumn {
        QString port;
        QString speed;
        QString parity;
        QString stop_bits;
        QString address;
        QString period;
    };
    LeftColumn left_column() const;

    // The PC side's link settings the left column shows and sets, with the
    // address the window works with.
    const TLinkSettings& link() const;
    void set_address(uint8_t address) const;

    // The speed each address last answered at.
    AdrScor& speed_memory() const;

    // The polling cycle: its mode (periodic or on request), whether it is
    // switched on, and its timer.
    bool periodic_mode() const;
    bool polling_on() const;
    QTimer& polling_timer() const;

    // A menu entry or toolbar button, and a push button, by object name.
    QAction& action(const char* name) const;
    void trigger(const char* name) const;
    void click(const char* name) const;

    // Any control of the main window by object name, for what the driver
    // has no word for (typing into a box, choosing from a list).
    template <typename T>
    T& control(const char* name) const;

private:
    QWidget& root() const;
    bool in_this_window(const QObject* object) const;

    TFglav& window_;
};

template <typename T>
T& MainWindowDriver::control(const char* name) const {
    T* found = nullptr;
    for (T* candidate : root().findChildren<T*>(QString::fromLatin1(name))) {
        if (!in_this_window(candidate)) continue;
        if (found) throw std::logic_error(std::string("two controls named ") + name);
        found = candidate;
    }
    if (!found) throw std::logic_error(std::string("no control named ") + name);
    return *found;
}
