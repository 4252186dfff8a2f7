#pragma once
#include <sys/types.h>

#include <string>

// Debian's mosquitto as a child process of a test, on 127.0.0.1 on a free
// port, with its own configuration in a private directory. It keeps its
// sessions across a stop and a start (persistence in that directory), so a
// subscriber's queued messages survive a restart.
class TestBroker {
public:
    struct Options {
        bool password = false;  // user "torem" with password "secret", no anonymous clients
        bool tls = false;       // a second listener with TLS, its certificate from a CA made here
    };
    explicit TestBroker(Options options);
    TestBroker() : TestBroker(Options{}) {}
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    // Stops (SIGTERM, which saves the sessions) and starts again on the same ports.
    void stop();
    void start();

    int port() const { return port_; }          // plain MQTT
    int tls_port() const { return tls_port_; }  // with Options::tls
    std::string ca_file() const { return dir_ + "/ca.crt"; }
    std::string url(const std::string& user = {}) const;
    const std::string& dir() const { return dir_; }
    // A file holding text, readable only by its owner.
    std::string file_with(const std::string& name, const std::string& text) const;

private:
    std::string dir_;
    int port_ = 0;
    int tls_port_ = 0;
    pid_t pid_ = -1;
};

// A free TCP port on 127.0.0.1 at the time of asking.
int free_local_port();
