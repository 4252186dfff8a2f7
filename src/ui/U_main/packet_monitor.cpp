#include "U_main/packet_monitor.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

#include "protocol/hex_bytes.h"

namespace {
constexpr std::size_t kHintPanel = 5;

QString hex_text(const std::array<uint8_t, kBufferSize>& buffer, unsigned count) {
    return QString::fromStdString(frame_hex(buffer, count));
}

// The one line of a monitor list, repainted at once.
void show_line(QListWidget* list, const QString& text) {
    if (list->count() == 1)
        list->item(0)->setText(text);
    else {
        list->clear();
        list->addItem(text);
    }
    list->repaint();
}
}  // namespace

void PacketMonitor::show_packets() {
    show_line(sent_, ex_.tx_len > 0 ? hex_text(ex_.tx, ex_.tx_len) : QStringLiteral("нет сообщений"));
    show_line(received_, ex_.rx_count > 0
                             ? hex_text(ex_.rx, ex_.rx_count) + QStringLiteral(" dl=") + QString::number(ex_.rx_count)
                             : QStringLiteral("нет ответа"));
}

// Appends without showing, selecting or repainting the list. As a terminal
// does, a view at the bottom follows the new line; a view the user has
// scrolled up stays where it is.
void PacketMonitor::info(const QString& text) {
    const QScrollBar* bar = info_list_->verticalScrollBar();
    const bool at_bottom = bar->value() == bar->maximum();
    info_list_->addItem(text);
    if (at_bottom) info_list_->scrollToBottom();
}

void PacketMonitor::set_hint(const QString& text) { panels_[kHintPanel]->setText(text); }
