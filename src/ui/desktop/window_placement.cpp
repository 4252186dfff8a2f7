#include "desktop/window_placement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
// The window manager's frame around a window. Before its first showing a
// window has none yet; it will get about what the main window has.
QMargins frame_of(const QWidget* window, const QWidget* main) {
    const QWidget* framed = window->isVisible() || !main ? window : main;
    const QRect frame = framed->frameGeometry();
    const QRect inner = framed->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

int clamp_start(int start, int length, int area_start, int area_length) {
    return std::max(area_start, std::min(start, area_start + area_length - length));
}
}  // namespace

void place_within_screen(QWidget* window, const QWidget* main) {
    QScreen* screen = main ? main->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frame_of(window, main);

    const QSize room = area.size().shrunkBy(frame);
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size()) window->resize(size);

    const QSize outer = size.grownBy(frame);
    const QPoint centre = main ? main->frameGeometry().center() : area.center();
    const QRect wanted(centre - QPoint(outer.width() / 2, outer.height() / 2), outer);
    // move() places the frame's corner of a window.
    window->move(clamp_start(wanted.left(), outer.width(), area.left(), area.width()),
                 clamp_start(wanted.top(), outer.height(), area.top(), area.height()));
}
