#pragma once
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/exchange_buffers.h"
#include "session/session_observer.h"

class QLabel;
class QListWidget;
class FollowTheLastLine;

// The packet monitor, the information list and the status bar panels of the
// main window, as the handlers and the device operations write to them.
class PacketMonitor : public ISessionObserver {
public:
    // `skipped`: the bytes the last reception passed over before its frame.
    PacketMonitor(const TExchange& ex, const std::vector<uint8_t>& skipped, QListWidget* sent, QListWidget* received,
                  QListWidget* info_list, const std::array<QLabel*, 6>& panels);

    // The last request and reply, each on its list's one line, on the
    // screen before the next exchange's request goes out.
    void show_packets();
    // Appends without showing, selecting or repainting the list; the view
    // follows the new line (when the list is next shown, if it is hidden).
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
    const std::vector<uint8_t>& skipped_;
    QListWidget* sent_;
    QListWidget* received_;
    QListWidget* info_list_;
    std::array<QLabel*, 6> panels_;
    FollowTheLastLine* follower_;  // owned by the information list
};
