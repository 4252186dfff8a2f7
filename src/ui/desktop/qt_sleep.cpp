#include "desktop/qt_sleep.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <ctime>

#include "link/precise_timers.h"

namespace {
// The event loop's timers wake in whole milliseconds, up to one late; the
// pause's last stretch is slept on the clock instead, so that it ends on time.
constexpr unsigned kClockTailMs = 2;
// A pause shorter than a screen refresh handles what is waiting and sleeps
// the rest on the clock: a paint or a key that comes during it waits no
// longer than the eye can tell, and an event loop of its own for each of
// the frame's short pauses would cost more than the pause's work.
constexpr unsigned kEventLoopFromMs = 16;

timespec after_ms(unsigned ms) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += static_cast<time_t>(ms / 1000);
    t.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
    if (t.tv_nsec >= 1'000'000'000) {
        t.tv_sec += 1;
        t.tv_nsec -= 1'000'000'000;
    }
    return t;
}
}  // namespace

void handle_waiting_events() {
    QCoreApplication::processEvents();
    // What handling the events changed (a list laid out by its timer) asks
    // for its paint only now: painted in this pause too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// A long pause waits in an event loop of its own: the window repaints and
// the busy guard sees Q and X meanwhile, and the thread sleeps until an event
// or the precise timer wakes it, instead of waking every millisecond. A short
// pause handles what is waiting and sleeps the rest.
void QtSleep::sleep_ms(unsigned ms) {
    use_precise_timers();
    const timespec until = after_ms(ms);
    if (ms >= kEventLoopFromMs) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(static_cast<int>(ms - kClockTailMs));
        loop.exec();
    } else {
        handle_waiting_events();
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
