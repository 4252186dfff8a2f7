/*
 * Two event filters work together: the widget's, on from construction, records the first paint,
 * and the native window's, on only while wait() runs its nested loop, ends that loop on exposure.
 */
#include "desktop/first_paint.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

FirstPaint::FirstPaint(QWidget& window) : QObject(&window), window_(window) { window_.installEventFilter(this); }

void FirstPaint::wait(std::chrono::milliseconds limit) {
    QWindow* const handle = window_.windowHandle();
    if (painted_ || !window_.isVisible() || !handle) return;
    if (!handle->isExposed()) {
        QEventLoop loop;
        QTimer give_up;
        give_up.setSingleShot(true);
        connect(&give_up, &QTimer::timeout, &loop, &QEventLoop::quit);
        give_up.start(limit);
        handle->installEventFilter(this);
        waiting_ = &loop;
        loop.exec();
        // The loop is a local, so eventFilter() must not find its address after this.
        waiting_ = nullptr;
        handle->removeEventFilter(this);
    }
    // repaint() paints synchronously, so the filter has set painted_ before wait() returns; after
    // a timeout without exposure this is skipped.
    if (!painted_ && handle->isExposed()) window_.repaint();
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Paint) {
        painted_ = true;
        window_.removeEventFilter(this);
        if (waiting_) waiting_->quit();
    } else if (event->type() == QEvent::Expose && waiting_ && window_.windowHandle()->isExposed()) {
        waiting_->quit();  // the exposure's own handling, which paints, comes before the loop ends
    }
    return false;
}
