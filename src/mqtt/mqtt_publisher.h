#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mqtt/broker_url.h"
#include "mqtt/outgoing_queue.h"
#include "mqtt/reconnect_delay.h"

struct mosquitto;

struct BrokerSettings {
    BrokerAddress address;
    std::optional<std::string> password;  // never printed
    std::string client_id;
    std::string ca_file;      // empty: the system's CA store (mqtts only)
    std::string status_topic; // "online" on each connection, "offline" as the last will and at the end
    std::size_t queue_limit = 10000;
};

// The connection to the broker on a thread of its own. The caller's
// publish() only queues the message and wakes that thread, so a slow or
// absent broker never holds up the caller. The thread connects, reconnects
// with a growing delay, and hands queued messages to the broker in order,
// a bounded number at a time unacknowledged.
class MqttPublisher {
public:
    using Notice = std::function<void(const std::string&)>;  // one line for the user, from any thread

    MqttPublisher(BrokerSettings settings, Notice notice);
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Starts the thread and waits up to first_wait for the first connection's
    // outcome (accepted, refused or failed). False, with why, when the
    // library cannot be set up at all (a CA file it cannot load).
    bool start(std::chrono::milliseconds first_wait, std::string& why);

    // Queues one QoS 1 message.
    void publish(std::string topic, std::string payload, bool retain);

    // The broker refused the user name or password: the publisher gives up.
    bool refused() const { return refused_; }

    // Publishes "offline" to the status topic, waits up to drain_wait for
    // the queue to be acknowledged, then disconnects and ends the thread.
    void finish(std::chrono::milliseconds drain_wait);

private:
    void run();
    bool connect_once(bool first);
    void serve_connection();
    void hand_over_queued();
    void wait_before_retry(unsigned seconds);
    void went_down(const std::string& reason);
    void wake();

    static void on_connect(mosquitto*, void* self, int rc);
    static void on_publish(mosquitto*, void* self, int mid);

    BrokerSettings settings_;
    Notice notice_;
    mosquitto* mosq_ = nullptr;
    int wake_fd_ = -1;
    std::thread thread_;

    std::mutex mutex_;  // guards queue_, and the waits on changed_
    std::condition_variable changed_;
    OutgoingQueue queue_;
    bool overflow_told_ = false;

    // Owned by the thread; read by the waits under mutex_.
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> refused_{false};
    std::atomic<bool> first_outcome_{false};
    std::atomic<int> unacknowledged_{0};
    bool told_down_ = false;
    ReconnectDelay delay_;
};
