/*
 * Mouse releases, double-click events and key presses of the watched widget enter through an event
 * filter and leave as two signals. The timer and after_double_ carry state between events, because
 * Qt reports a double click as press, release, double-click event, release. Mouse events still
 * reach the widget, while the keys that count as clicks are consumed.
 */
#include "widgets/click_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

ClickFilter::ClickFilter(QWidget* target, DoubleClick double_click) : QObject(target) {
    target->installEventFilter(this);
    // Without a focus policy the target would get no key presses; a policy it already has is kept.
    if (target->focusPolicy() == Qt::NoFocus) target->setFocusPolicy(Qt::TabFocus);
    if (double_click == DoubleClick::distinct) {
        single_ = new QTimer(this);
        single_->setSingleShot(true);
        connect(single_, &QTimer::timeout, this, &ClickFilter::clicked);
    }
}

bool ClickFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
            if (after_double_) {
                after_double_ = false;  // the release that ends a double click
            } else if (single_) {
                single_->start(QApplication::doubleClickInterval());
            } else {
                emit clicked();
            }
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
            if (single_) single_->stop();
            after_double_ = true;
            emit double_clicked();
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Ctrl+Enter has to be tested first, since the next condition accepts Enter with any
            // modifier.
            if (enter && key->modifiers().testFlag(Qt::ControlModifier)) {
                emit double_clicked();
                return true;
            }
            if (enter || key->key() == Qt::Key_Space) {
                emit clicked();
                return true;
            }
            break;
        }
        default: break;
    }
    return QObject::eventFilter(watched, event);
}
