#pragma once
#include <string>

// What the user is shown of the exchanges as they happen: the window puts
// both packets into its monitor and a line into its information list; a
// command line writes them to its trace or to stderr.
class ISessionObserver {
public:
    virtual ~ISessionObserver() = default;
    // The request and reply of the exchange just made are in the buffers.
    virtual void exchange_shown() = 0;
    // A line for the information list (UTF-8).
    virtual void info(const std::string& text) = 0;
};

// Shows nothing: for callers that only want the results.
class SilentObserver : public ISessionObserver {
public:
    void exchange_shown() override {}
    void info(const std::string&) override {}
};
