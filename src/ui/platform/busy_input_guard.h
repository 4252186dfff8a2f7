#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "link/platform.h"

// While a synchronous exchange runs on the user-interface thread, the window
// keeps painting but takes no user input: this application-wide filter
// swallows keys, clicks and shortcuts, except for a modal box opened inside
// the operation, and remembers the presses of Q and X for the key query.
class BusyInputGuard : public QObject, public IKeyQuery {
public:
    explicit BusyInputGuard(QObject* parent = nullptr);
    ~BusyInputGuard() override;

    // owner: the window that must not close while the operation runs.
    void begin(QWidget* owner);
    void end();
    bool busy() const { return depth_ > 0; }

    // Lets pending input in first, so that a key pressed during a long loop
    // is seen at the next query.
    bool pressed_since_last_query(Key key) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool belongs_to_newer_modal(QObject* watched) const;
    void record_key(int key);

    int depth_ = 0;
    QPointer<QWidget> owner_;
    QPointer<QWidget> modal_at_start_;
    bool q_pressed_ = false;
    bool x_pressed_ = false;
};
