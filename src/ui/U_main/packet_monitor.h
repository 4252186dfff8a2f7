#pragma once
#include <QString>
#include <array>
#include <cstddef>

#include "link/exchange_buffers.h"
#include "session/session_observer.h"

class QLabel;
class QListWidget;

// The packet monitor, the information list and the status bar panels of the
// main window, as the handlers and the device operations write to them.
class PacketMonitor : public ISessionObserver {
public:
    PacketMonitor(const TExchange& ex, QListWidget* sent, QListWidget* received, QListWidget* info_list,
                  const std::array<QLabel*, 6>& panels)
        : ex_(ex), sent_(sent), received_(received), info_list_(info_list), panels_(panels) {}

    // The last request and reply, each on its list's one line, painted at once.
    void show_packets();
    // Appends without showing, selecting, scrolling or repainting the list.
    void info(const QString& text);
    // What the device operations show as they go.
    void exchange_shown() override { show_packets(); }
    void info(const std::string& text) override { info(QString::fromStdString(text)); }
    QListWidget* info_list() const { return info_list_; }
    QListWidget* sent_list() const { return sent_; }
    QListWidget* received_list() const { return received_; }
    QLabel* panel(std::size_t index) const { return panels_[index]; }
    // The rightmost panel: what the shown page or the running action is about.
    void set_hint(const QString& text);

private:
    const TExchange& ex_;
    QListWidget* sent_;
    QListWidget* received_;
    QListWidget* info_list_;
    std::array<QLabel*, 6> panels_;
};
