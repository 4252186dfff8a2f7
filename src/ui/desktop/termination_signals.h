#pragma once
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

class QSocketNotifier;
class StopSignal;

// SIGTERM, SIGINT and SIGHUP close the given window from the event loop, as
// the user's "выход" does, so the closing save runs and the port is
// released. The handler only writes a byte to a pipe (all a signal handler
// may safely do); a notifier on the other end does the closing, also inside
// the nested loop of a message box or an exchange. Whatever the program was
// doing gives way: an open modal box is closed as its Escape would close
// it, and a window that refuses to close while an operation runs is asked
// again until it closes. A stop, when given, is set by the handler itself, so
// that a wait for a gateway ends and no request goes out even before the
// event loop sees the signal. One instance at a time; the old handlers come
// back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // on_first_signal runs once, before the first attempt to close.
    explicit TerminationSignals(QWidget& window, std::function<void()> on_first_signal = {},
                                StopSignal* stop = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool installed() const { return installed_; }

private:
    void on_signal();
    void try_close();

    QWidget& window_;
    std::function<void()> on_first_signal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
    bool closing_ = false;
};
