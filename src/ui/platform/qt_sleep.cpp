#include "platform/qt_sleep.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

void QtSleep::sleep_ms(unsigned ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        QCoreApplication::processEvents();
        const auto now = clock::now();
        if (now >= deadline) return;
        // Short naps keep the pause within about a millisecond of its length.
        std::this_thread::sleep_for(std::min<clock::duration>(deadline - now, std::chrono::milliseconds(1)));
    }
}
