#include "shared/packet_monitor.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

#include "protocol/hex_bytes.h"

namespace {
constexpr std::size_t kHintPanel = 5;

QString hex_text(const std::array<uint8_t, kBufferSize>& buffer, unsigned count) {
    return QString::fromStdString(frame_hex(buffer, count));
}
}  // namespace

// The information list follows its last line as a terminal does: a view at
// the bottom stays there as lines come and as the list is resized or shown
// again; a view the user has scrolled up stays where it is. Lines that came
// while the list was hidden are in view when it is shown.
class FollowTheLastLine : public QObject {
public:
    explicit FollowTheLastLine(QListWidget* list) : QObject(list), list_(list) {
        QScrollBar* bar = list->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { following_ = value == bar->maximum(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
            if (following_) bar->setValue(maximum);
        });
    }
    void line_added() {
        if (!list_->isVisible())
            following_ = true;  // a hidden list lays nothing out: it follows once shown
        else if (following_)
            list_->scrollToBottom();
    }

private:
    QListWidget* list_;
    bool following_ = true;
};

namespace {
// The one line of a monitor list.
void set_line(QListWidget* list, const QString& text) {
    if (list->count() == 1)
        list->item(0)->setText(text);
    else {
        list->clear();
        list->addItem(text);
    }
}

}  // namespace

PacketMonitor::PacketMonitor(const TExchange& ex, const std::vector<uint8_t>& skipped, QListWidget* sent,
                             QListWidget* received, QListWidget* info_list, const std::array<QLabel*, 6>& panels)
    : ex_(ex), skipped_(skipped), sent_(sent), received_(received), info_list_(info_list), panels_(panels),
      follower_(new FollowTheLastLine(info_list)) {}

// Every byte received shows on the reply line: those passed over before the
// frame first, marked, then the frame. The lines are laid out and painted
// in the pause that begins the next exchange, with whatever else the
// exchange changed: each exchange is on the screen before the next request
// goes out, in time the line takes anyway.
void PacketMonitor::show_packets() {
    set_line(sent_, ex_.tx_len > 0 ? hex_text(ex_.tx, ex_.tx_len) : QStringLiteral("нет сообщений"));
    QString reply = QString::fromStdString(skipped_hex(skipped_));
    if (!reply.isEmpty()) reply += QLatin1Char(' ');
    reply += ex_.rx_count > 0 ? hex_text(ex_.rx, ex_.rx_count) + QStringLiteral(" dl=") + QString::number(ex_.rx_count)
                              : QStringLiteral("нет ответа");
    set_line(received_, reply);
}

// Appends without showing, selecting or repainting the list; the view
// follows the new line when it was at the bottom.
void PacketMonitor::info(const QString& text) {
    info_list_->addItem(text);
    follower_->line_added();
}

void PacketMonitor::set_hint(const QString& text) { panels_[kHintPanel]->setText(text); }
