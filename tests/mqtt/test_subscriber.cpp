/*
 * Wraps a libmosquitto client whose callbacks run on the library's network thread while the test
 * asks from its own. The callbacks write messages_ and subscribed_ under mutex_, and the readers
 * take copies under the same lock. The constructor returns only once the subscription is
 * acknowledged, so a test can publish right after it without losing the message.
 */
#include "test_subscriber.h"

#include <mosquitto.h>

#include <stdexcept>
#include <thread>

TestSubscriber::TestSubscriber(int port, std::string filter, std::string id) : filter_(std::move(filter)) {
    mosquitto_lib_init();
    // The false asks for a session that persists, which the broker finds again by the id. The this
    // pointer comes back as self in each callback.
    mosq_ = mosquitto_new(id.c_str(), false, this);
    // The callbacks are set before the connection and the thread start, so that the first
    // acknowledgement cannot slip past them.
    mosquitto_connect_with_flags_callback_set(mosq_, on_connect);
    mosquitto_subscribe_callback_set(mosq_, on_subscribe);
    mosquitto_message_callback_set(mosq_, on_message);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    if (mosquitto_connect(mosq_, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS) throw std::runtime_error("subscriber: no broker");
    mosquitto_loop_start(mosq_);
    // Only on_subscribe sets the flag, and on_connect does not subscribe when the broker kept a
    // session. A new object therefore needs an id the broker holds no session for, or this times
    // out.
    if (!wait_until([this](const auto&) { return subscribed(); }, std::chrono::seconds(10)))
        throw std::runtime_error("subscriber: not subscribed");
}

TestSubscriber::~TestSubscriber() {
    mosquitto_disconnect(mosq_);
    // Ends the network thread before the client is destroyed, so no callback can reach a dead
    // object.
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
}

// A session the broker kept holds the subscription already: subscribing
// again would bring the retained messages a second time.
void TestSubscriber::on_connect(mosquitto* mosq, void* self, int rc, int flags) {
    // Bit 0 of the acknowledgement's flags says that the broker resumed a stored session.
    const bool session_present = flags & 1;
    if (rc == 0 && !session_present)
        mosquitto_subscribe(mosq, nullptr, static_cast<TestSubscriber*>(self)->filter_.c_str(), 1);
}

void TestSubscriber::on_subscribe(mosquitto*, void* self, int, int, const int*) {
    auto& s = *static_cast<TestSubscriber*>(self);
    std::lock_guard lock(s.mutex_);
    s.subscribed_ = true;
}

void TestSubscriber::on_message(mosquitto*, void* self, const mosquitto_message* m) {
    auto& s = *static_cast<TestSubscriber*>(self);
    // The library owns the message only during the callback and the payload has no terminator, so
    // it is copied by its length. The arrival time is taken before waiting for the lock.
    Message message{m->topic, std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
                    m->retain, std::chrono::system_clock::now()};
    std::lock_guard lock(s.mutex_);
    s.messages_.push_back(std::move(message));
}

std::vector<TestSubscriber::Message> TestSubscriber::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<TestSubscriber::Message> TestSubscriber::on(const std::string& topic) const {
    std::vector<Message> found;
    for (const Message& m : messages())
        if (m.topic == topic) found.push_back(m);
    return found;
}

bool TestSubscriber::subscribed() const {
    std::lock_guard lock(mutex_);
    return subscribed_;
}

void TestSubscriber::publish(const std::string& topic, const std::string& payload) {
    // Success means that the library took the message, not that the broker has it; wait for it to
    // come back to know that.
    if (mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false) !=
        MOSQ_ERR_SUCCESS)
        throw std::runtime_error("subscriber: cannot publish");
}

// The predicate gets a copy and runs with mutex_ free, so it may itself call on() or subscribed(),
// which lock that non-recursive mutex.
bool TestSubscriber::wait_until(const std::function<bool(const std::vector<Message>&)>& done,
                                std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done(messages())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, for a message that came during the final sleep.
    return done(messages());
}

std::vector<std::string> payloads(const std::vector<TestSubscriber::Message>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.payload);
    return out;
}
