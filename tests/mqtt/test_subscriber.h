#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

// A test's own MQTT client: subscribes to a filter at QoS 1 and keeps every
// message with the time it arrived. Its session outlives a broker restart
// (no clean session, a fixed id) and it reconnects every second.
class TestSubscriber {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retained = false;
        std::chrono::system_clock::time_point arrived;
    };

    TestSubscriber(int port, std::string filter, std::string id = "torem-test-subscriber");
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;

    std::vector<Message> messages() const;
    std::vector<Message> on(const std::string& topic) const;
    // Waits (up to the timeout) until the messages satisfy done.
    bool wait_until(const std::function<bool(const std::vector<Message>&)>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    bool subscribed() const;
    // Publishes on this subscriber's own connection: the broker handles it
    // after everything before it there, so once it comes back, so has all
    // that the broker had for the subscription before it (the retained
    // messages sent on subscribing).
    void publish(const std::string& topic, const std::string& payload);

private:
    static void on_connect(mosquitto*, void*, int, int);
    static void on_subscribe(mosquitto*, void*, int, int, const int*);
    static void on_message(mosquitto*, void*, const struct mosquitto_message*);

    std::string filter_;
    mosquitto* mosq_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
};

// The payloads of messages, in order.
std::vector<std::string> payloads(const std::vector<TestSubscriber::Message>& messages);
