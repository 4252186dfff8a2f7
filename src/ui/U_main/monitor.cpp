// The packet monitor and the information list.
#include <QListWidget>
#include <QScrollBar>

#include "U_main/TFglav.h"

namespace {
QString hex_bytes(const std::array<uint8_t, kBufferSize>& buffer, unsigned count) {
    QString text;
    const unsigned last = count < kBufferSize ? count : kBufferSize - 1;
    for (unsigned i = 1; i <= last; ++i)
        text += QStringLiteral("%1 ").arg(buffer[i], 2, 16, QLatin1Char('0')).toUpper();
    return text;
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

void TFglav::show_packets() {
    show_line(LBtuda, ex_.tx_len > 0 ? hex_bytes(ex_.tx, ex_.tx_len) : QStringLiteral("нет сообщений"));
    show_line(LBsuda, ex_.rx_count > 0
                          ? hex_bytes(ex_.rx, ex_.rx_count) + QStringLiteral(" dl=") + QString::number(ex_.rx_count)
                          : QStringLiteral("нет ответа"));
}

// Appends without showing, selecting or repainting the list. As a terminal
// does, a view at the bottom follows the new line; a view the user has
// scrolled up stays where it is.
void TFglav::info(const QString& text) {
    const QScrollBar* bar = ListBox1->verticalScrollBar();
    const bool at_bottom = bar->value() == bar->maximum();
    ListBox1->addItem(text);
    if (at_bottom) ListBox1->scrollToBottom();
}
