#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "link/platform_services.h"

class QEvent;

// While a synchronous exchange runs on the user-interface thread, the window
// keeps painting but handles no user input: this application-wide filter
// holds keys, clicks and the wheel back and delivers them, in their order,
// when the operation ends, so that a click made during a polling tick acts
// after the tick. A modal box opened inside the operation takes its input at
// once, and what it blocks is dropped as Qt drops it. Presses of Q and X
// belong to the operation (the key query) and are not delivered again. A
// close of the owning window waits for the end too.
class BusyInputGuard : public QObject, public IKeyQuery {
public:
    explicit BusyInputGuard(QObject* parent = nullptr);
    ~BusyInputGuard() override;

    // owner: the window that must not close while the operation runs.
    void begin(QWidget* owner);
    void end();
    bool busy() const { return depth_ > 0; }

    // Lets pending input in first, so that a key pressed during a long loop
    // is seen at the next query. What waits to be painted is left for the
    // next pause: the query is on the exchange's path, the pause is time the
    // line takes anyway.
    bool pressed_since_last_query(Key key) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };

    // A modal box opened inside the operation, or null.
    QWidget* newer_modal() const;
    static bool belongs_to(const QWidget* modal, QObject* watched);
    // True for Q and X, which the operation takes as its own keys.
    bool record_key(int key);
    void hold(QObject* receiver, const QEvent& event);
    void deliver_held();
    void repost_deferred_paints();

    int depth_ = 0;
    QPointer<QWidget> owner_;
    QPointer<QWidget> modal_at_start_;
    bool q_pressed_ = false;
    bool x_pressed_ = false;
    bool close_asked_ = false;
    std::vector<HeldEvent> held_;
    bool querying_ = false;
    std::vector<QPointer<QWidget>> deferred_paints_;
};
