#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

// The real ser2net as a child process of a test, in the foreground with a
// configuration the test writes: an RFC 2217 accepter and a raw TCP accepter
// on free loopback ports, both in front of one device (a torem-sim pty). Only
// one of them may be connected at a time: they share the device.
class Ser2netProcess {
public:
    // raw_line: the raw accepter's fixed line settings ("19200n81").
    // bytes: ser2net's default holds what it reads from the line until two
    // characters' time of silence (up to 20 ms); passed_on (chardelay:
    // false) sends each read on at once.
    enum class Bytes { held, passed_on };
    explicit Ser2netProcess(const std::string& device_path, const std::string& raw_line = "9600n81",
                            Bytes bytes = Bytes::held);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    std::string rfc2217_url() const { return "rfc2217://127.0.0.1:" + std::to_string(rfc2217_port_); }
    std::string raw_url() const { return "socket://127.0.0.1:" + std::to_string(raw_port_); }
    uint16_t rfc2217_port() const { return rfc2217_port_; }
    uint16_t raw_port() const { return raw_port_; }

    // SIGKILL: the gateway vanishes as after a crash or a power cut.
    void kill();
    // Starts it again on the same ports; throws when it does not listen.
    void start();

private:
    std::string dir_;
    std::string config_path_;
    std::string output_path_;
    uint16_t rfc2217_port_ = 0;
    uint16_t raw_port_ = 0;
    pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that nothing listens on at the time of the call.
uint16_t free_loopback_port();
