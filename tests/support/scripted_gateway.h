#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A gateway of the test's own on a free loopback port, for peers that
// misbehave in ways the real ser2net does not: each connection is handed to
// `serve` on the gateway's thread, which plays the gateway (answers, streams,
// closes mid-reply). One connection at a time; the destructor ends it.
class ScriptedGateway {
public:
    // The connection and a test of whether the gateway is being stopped.
    struct Session {
        int fd;
        const std::atomic<bool>& stopping;
        ScriptedGateway& gateway;
        // Waits up to `ms` for bytes and appends them; false when the client
        // closed or the gateway is stopping.
        bool receive(std::vector<uint8_t>& into, int ms) const;
        // Waits until `n` bytes have come (or the client left).
        bool receive_at_least(std::vector<uint8_t>& into, size_t n, int ms) const;
        bool send(const std::vector<uint8_t>& bytes) const;
        // Zero bytes as fast as the client takes them, until it leaves or the
        // gateway stops.
        void stream_zeros() const;
    };
    using Serve = std::function<void(Session&)>;

    explicit ScriptedGateway(Serve serve);
    ~ScriptedGateway();
    ScriptedGateway(const ScriptedGateway&) = delete;
    ScriptedGateway& operator=(const ScriptedGateway&) = delete;

    uint16_t port() const { return port_; }
    std::string url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_.load(); }
    // Every byte any client sent, in order.
    std::vector<uint8_t> received() const;

private:
    void run();

    Serve serve_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<uint8_t> received_;
    std::thread thread_;
};

// The gateway's side of an RFC 2217 session: accepts the COM-PORT-OPTION
// and confirms each line set-up the client sends, with the values of
// `confirm` where it sets one (0: as asked), until `done` says stop or the
// client sends data, which it returns.
struct Rfc2217Confirmations {
    uint32_t baud = 0;
    uint8_t datasize = 0;
    uint8_t parity = 0;    // the option's codes: 1 none, 2 odd, 3 even
    uint8_t stopsize = 0;
};
std::vector<uint8_t> play_rfc2217_gateway(const ScriptedGateway::Session& s, const Rfc2217Confirmations& confirm = {});

// A listening loopback port whose accept queue is full: a further connect
// waits until its own time-out (nothing answers its SYN).
class BlackHole {
public:
    BlackHole();
    ~BlackHole();
    BlackHole(const BlackHole&) = delete;
    BlackHole& operator=(const BlackHole&) = delete;
    uint16_t port() const { return port_; }

private:
    int listen_fd_ = -1;
    std::vector<int> queued_;
    uint16_t port_ = 0;
};

// The peak resident memory of this process since the last call, in kB (the
// first call starts the count).
long peak_memory_kb_since_last_call();
