#pragma once
#include "link/platform_services.h"

// A millisecond sleep that keeps the window alive: events are handled while
// it waits (the busy guard holds the user's input back meanwhile).
class QtSleep : public ISleep {
public:
    void sleep_ms(unsigned ms) override;
};

// What a short pause does before it sleeps the rest: handles the events
// that wait, and paints what handling them changed.
void handle_waiting_events();
