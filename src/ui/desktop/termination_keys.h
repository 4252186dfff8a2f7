#pragma once
#include "link/platform_services.h"

// The key query the exchanges and searches see. Once the program has been
// told to terminate, Q and X read as pressed at every query, so a running
// search ends as the user's X (or, between probes, Q) would end it, and the
// closing can follow.
class TerminationKeys : public IKeyQuery {
public:
    explicit TerminationKeys(IKeyQuery& keys) : keys_(keys) {}

    void terminate() { terminating_ = true; }
    bool terminating() const { return terminating_; }

    bool pressed_since_last_query(Key key) override {
        // The real query runs first: it lets pending events in, the signal's
        // among them.
        const bool pressed = keys_.pressed_since_last_query(key);
        return pressed || terminating_;
    }

private:
    IKeyQuery& keys_;
    bool terminating_ = false;
};
