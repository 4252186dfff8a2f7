#pragma once
#include <QObject>
#include <QWidget>
#include <memory>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP close the given window from the event loop, as
// the user's "выход" does, so the closing save runs and the port is
// released. The handler only writes a byte to a pipe (all a signal handler
// may safely do); a notifier on the other end does the closing. A window
// that refuses to close while an operation runs is asked again until it
// closes. One instance at a time; the old handlers come back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QWidget& window);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool installed() const { return installed_; }

private:
    void on_signal();
    void try_close();

    QWidget& window_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};
