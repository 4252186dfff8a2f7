#include "shared/line_arbiter.h"

#include <QMetaObject>

#include "link/serial_link.h"
#include "desktop/busy_input_guard.h"

bool LineArbiter::busy() const { return guard_.busy(); }

bool LineArbiter::run_exclusive(const std::function<void()>& body) {
    if (guard_.busy()) return false;
    {
        guard_.begin(owner_);
        // Whatever ends the handler, the window takes input again afterwards.
        struct EndBusy {
            BusyInputGuard& guard;
            ~EndBusy() { guard.end(); }
        } end_busy{guard_};
        try {
            body();
        } catch (const SearchAborted&) {
            // Key X: the whole action ends here, without a message.
        }
    }
    // After the input held back meanwhile has been handed back: what the
    // user did during the handler comes before a tick that fell due in it.
    schedule_pending();
    return true;
}

void LineArbiter::add_pending(std::function<bool()> has_pending, std::function<void()> run) {
    pending_.push_back({std::move(has_pending), std::move(run)});
}

void LineArbiter::schedule_pending() {
    for (const Pending& p : pending_)
        if (p.has_pending()) {
            QMetaObject::invokeMethod(this, &LineArbiter::run_deferred, Qt::QueuedConnection);
            return;
        }
}

void LineArbiter::run_deferred() {
    if (guard_.busy()) return;  // the operation that ends will call again
    for (const Pending& p : pending_)
        if (p.has_pending()) {
            p.run();
            return;
        }
}
