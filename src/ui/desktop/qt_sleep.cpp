#include "desktop/qt_sleep.h"

#include <QEventLoop>
#include <QTimer>

// The pause waits in an event loop of its own: the window repaints and the
// busy guard sees Q and X meanwhile, and the thread sleeps until an event or
// the precise timer wakes it, instead of waking every millisecond.
void QtSleep::sleep_ms(unsigned ms) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(ms));
    loop.exec();
}
