#include "desktop/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include "link/stop_signal.h"

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
// How often a window that refused to close is asked again.
constexpr int kRetryMs = 50;

int pipe_fds[2] = {-1, -1};
struct sigaction previous[kSignals.size()];
StopSignal* handler_stop = nullptr;

extern "C" void on_termination_signal(int) {
    if (handler_stop) handler_stop->request();
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QWidget& window, std::function<void()> on_first_signal, StopSignal* stop)
    : window_(window), on_first_signal_(std::move(on_first_signal)) {
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    handler_stop = stop;
    notifier_ = std::make_unique<QSocketNotifier>(pipe_fds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::on_signal);
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (size_t i = 0; i < kSignals.size(); ++i)
        if (::sigaction(kSignals[i], &action, &previous[i]) != 0) installed_ = false;
}

TerminationSignals::~TerminationSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    handler_stop = nullptr;
    notifier_.reset();
    for (int& fd : pipe_fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::on_signal() {
    char bytes[64];
    while (::read(pipe_fds[0], bytes, sizeof bytes) > 0) {
    }
    if (closing_) return;  // a second signal changes nothing
    closing_ = true;
    if (on_first_signal_) on_first_signal_();
    try_close();
}

void TerminationSignals::try_close() {
    if (!window_.isVisible()) return;
    // A box waiting for an answer: its Escape. The code that opened it goes
    // on; its next box, if any, is closed at the next attempt.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    // close() is refused while an exchange or a search runs.
    if (!window_.close()) QTimer::singleShot(kRetryMs, this, &TerminationSignals::try_close);
}
