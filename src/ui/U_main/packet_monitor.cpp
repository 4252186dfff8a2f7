#include "U_main/packet_monitor.h"

#include <QLabel>
#include <QListWidget>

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

void PacketMonitor::info(const QString& text) { info_list_->addItem(text); }

void PacketMonitor::set_hint(const QString& text) { panels_[kHintPanel]->setText(text); }
