/*
 * Drops user input through an event filter on the whole application while begin calls outnumber
 * end calls. The outermost begin records the owner and the modal box already open; eventFilter
 * uses them to refuse the owner's closing and to let a later modal box work. Swallowed presses of
 * Q and X leave flags that pressed_since_last_query reads and clears.
 */
#include "platform/busy_input_guard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>

namespace {
// Q and X, also as the Cyrillic letters on the same keys of a Russian layout.
constexpr int kCyrillicShortI = 0x419;  // Й, the Q key
constexpr int kCyrillicChe = 0x427;     // Ч, the X key

bool is_user_input(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}
}  // namespace

BusyInputGuard::BusyInputGuard(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

BusyInputGuard::~BusyInputGuard() {
    // The application object may already be gone when the guard is destroyed.
    if (qApp) qApp->removeEventFilter(this);
}

void BusyInputGuard::begin(QWidget* owner) {
    // Calls nest, and an inner begin does not replace the outer owner.
    if (depth_++ == 0) {
        owner_ = owner;
        modal_at_start_ = QApplication::activeModalWidget();
    }
}

void BusyInputGuard::end() {
    // An end without a begin is ignored, so the depth cannot go negative.
    if (depth_ > 0 && --depth_ == 0) {
        owner_ = nullptr;
        modal_at_start_ = nullptr;
    }
}

bool BusyInputGuard::pressed_since_last_query(Key key) {
    // Must precede reading the flag: waiting presses reach record_key through the filter during
    // this call.
    QCoreApplication::processEvents();
    bool& flag = key == Key::Q ? q_pressed_ : x_pressed_;
    const bool pressed = flag;
    flag = false;
    return pressed;
}

void BusyInputGuard::record_key(int key) {
    if (key == Qt::Key_Q || key == kCyrillicShortI) q_pressed_ = true;
    if (key == Qt::Key_X || key == kCyrillicChe) x_pressed_ = true;
}

bool BusyInputGuard::belongs_to_newer_modal(QObject* watched) const {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == modal_at_start_) return false;
    if (auto* w = qobject_cast<QWidget*>(watched)) return w->window() == modal || modal->isAncestorOf(w);
    // Input reaches the native window before its widgets, so both must be let through.
    if (auto* win = qobject_cast<QWindow*>(watched)) return win == modal->windowHandle();
    return false;
}

bool BusyInputGuard::eventFilter(QObject* watched, QEvent* event) {
    if (depth_ == 0) return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::Close && watched == owner_.data()) {
        // The window that runs the operation stays open until it ends.
        event->ignore();
        return true;
    }
    if (!is_user_input(type) || belongs_to_newer_modal(watched)) return false;
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* key_event = static_cast<QKeyEvent*>(event);
        record_key(key_event->key());
        // Accepting it keeps Qt from running a matching shortcut.
        if (type == QEvent::ShortcutOverride) event->accept();
    }
    return true;
}
