#include "desktop/busy_input_guard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>

namespace {
// Q and X, also as the Cyrillic letters on the same keys of a Russian layout.
constexpr int kCyrillicShortI = 0x419;  // Й, the Q key
constexpr int kCyrillicChe = 0x427;     // Ч, the X key

bool is_q(int key) { return key == Qt::Key_Q || key == kCyrillicShortI; }
bool is_x(int key) { return key == Qt::Key_X || key == kCyrillicChe; }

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

// A key event is built anew rather than cloned: the copy is then not
// spontaneous, and on its way to the focus widget it passes the shortcut
// map, which the original passed (and was kept from) before it reached the
// window. Other input keeps its spontaneous mark, so a click still moves the
// focus as a real one does.
std::unique_ptr<QEvent> copy_for_later(const QEvent& event) {
    if (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease) {
        const auto& key = static_cast<const QKeyEvent&>(event);
        auto copy = std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                                key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                                key.isAutoRepeat(), static_cast<quint16>(key.count()), key.device());
        copy->setTimestamp(key.timestamp());
        return copy;
    }
    return std::unique_ptr<QEvent>(event.clone());
}
}  // namespace

BusyInputGuard::BusyInputGuard(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

BusyInputGuard::~BusyInputGuard() {
    if (qApp) qApp->removeEventFilter(this);
}

void BusyInputGuard::begin(QWidget* owner) {
    if (depth_++ == 0) {
        owner_ = owner;
        modal_at_start_ = QApplication::activeModalWidget();
    }
}

void BusyInputGuard::end() {
    if (depth_ > 0 && --depth_ == 0) {
        deliver_held();
        owner_ = nullptr;
        modal_at_start_ = nullptr;
    }
}

bool BusyInputGuard::pressed_since_last_query(Key key) {
    const bool outer_query = querying_;
    querying_ = true;
    QCoreApplication::processEvents();
    querying_ = outer_query;
    if (!outer_query) repost_deferred_paints();
    bool& flag = key == Key::Q ? q_pressed_ : x_pressed_;
    const bool pressed = flag;
    flag = false;
    return pressed;
}

// A window's request to paint, taken during a key query, goes back in the
// queue as it came; the window asks for no other until it has painted.
void BusyInputGuard::repost_deferred_paints() {
    std::vector<QPointer<QWidget>> windows;
    windows.swap(deferred_paints_);
    for (const QPointer<QWidget>& w : windows)
        if (w) QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool BusyInputGuard::record_key(int key) {
    if (is_q(key)) q_pressed_ = true;
    if (is_x(key)) x_pressed_ = true;
    return is_q(key) || is_x(key);
}

QWidget* BusyInputGuard::newer_modal() const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal == modal_at_start_.data() ? nullptr : modal;
}

bool BusyInputGuard::belongs_to(const QWidget* modal, QObject* watched) {
    if (auto* w = qobject_cast<QWidget*>(watched)) return w->window() == modal || modal->isAncestorOf(w);
    if (auto* win = qobject_cast<QWindow*>(watched)) return win == modal->windowHandle();
    return false;
}

void BusyInputGuard::hold(QObject* receiver, const QEvent& event) {
    held_.push_back({receiver, copy_for_later(event)});
}

// Posted in their order; input that comes in meanwhile queues behind them.
// Input that starts another operation holds the rest back again.
void BusyInputGuard::deliver_held() {
    std::vector<HeldEvent> held;
    held.swap(held_);
    for (HeldEvent& h : held)
        if (h.receiver) QCoreApplication::postEvent(h.receiver, h.event.release());
    if (close_asked_ && owner_) {
        QMetaObject::invokeMethod(
            owner_.data(), [owner = owner_] { if (owner) owner->close(); }, Qt::QueuedConnection);
    }
    close_asked_ = false;
}

bool BusyInputGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (querying_ && type == QEvent::UpdateRequest && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (std::find(deferred_paints_.begin(), deferred_paints_.end(), window) == deferred_paints_.end())
            deferred_paints_.emplace_back(window);
        return true;
    }
    if (depth_ == 0) return false;
    if (type == QEvent::Close && watched == owner_.data()) {
        // The window that runs the operation stays open until it ends, and
        // is asked to close again then.
        close_asked_ = true;
        event->ignore();
        return true;
    }
    if (!is_user_input(type)) return false;
    const QWidget* modal = newer_modal();
    if (modal && belongs_to(modal, watched)) return false;
    switch (type) {
        case QEvent::ShortcutOverride:
            // Accepted, so that no shortcut takes the key; its key press
            // follows and is held.
            record_key(static_cast<QKeyEvent*>(event)->key());
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (record_key(static_cast<QKeyEvent*>(event)->key())) return true;
            break;
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (is_q(key) || is_x(key)) return true;
            break;
        }
        default:
            break;
    }
    // What the box of the operation blocks is not for later either.
    if (!modal) hold(watched, *event);
    return true;
}
