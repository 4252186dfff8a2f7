/*
 * Delivers queued messages to an MQTT broker through libmosquitto, on one background thread that
 * reconnects after failures. Callers push under mutex_ and write to an eventfd; the thread sleeps
 * in poll() on that and the broker's socket, then hands messages over while few enough are
 * unacknowledged. The library's callbacks run on the same thread, inside its read and write calls,
 * and changed_ passes their results to the waits in start() and finish(). The thread has to be
 * joined before the library's client is destroyed.
 */
#include "mqtt/mqtt_publisher.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// As many unacknowledged messages as the library keeps in flight by
// default: more would wait in its own unbounded queue instead of ours.
constexpr int kInFlight = 20;
// The protocol lets a broker drop a client that is silent for one and a half times this, here 45
// seconds.
constexpr int kKeepAliveSeconds = 30;

// For MOSQ_ERR_ERRNO the cause is in errno, so call this right after the failed call, before
// anything overwrites it.
std::string library_error(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

// CONNACK codes of MQTT 3.1.1 that no retry can mend.
bool credentials_refused(int rc) { return rc == 4 || rc == 5; }

struct LibraryUse {
    LibraryUse() { mosquitto_lib_init(); }
};
}  // namespace

MqttPublisher::MqttPublisher(BrokerSettings settings, Notice notice)
    : settings_(std::move(settings)), notice_(std::move(notice)), queue_(settings_.queue_limit) {}

MqttPublisher::~MqttPublisher() {
    // A zero wait gives the queue no time to drain, but the thread is still joined, as it uses
    // mosq_ and wake_fd_ until its end.
    if (thread_.joinable()) finish(std::chrono::milliseconds(0));
    if (mosq_) mosquitto_destroy(mosq_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool MqttPublisher::start(std::chrono::milliseconds first_wait, std::string& why) {
    static LibraryUse library;  // initialised once per process, as the library asks
    (void)library;
    // The `true` asks for a clean session, and `this` comes back to the static callbacks as
    // self_pointer.
    mosq_ = mosquitto_new(settings_.client_id.c_str(), true, this);
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (!mosq_ || wake_fd_ < 0) {
        why = "клиент MQTT не создаётся";
        return false;
    }
    mosquitto_connect_callback_set(mosq_, on_connect);
    mosquitto_publish_callback_set(mosq_, on_publish);
    const std::string offline = "offline";
    // The broker gets the will within the connect request, so it must be set before the thread
    // connects. It is retained, so later subscribers see "offline" as well.
    mosquitto_will_set(mosq_, settings_.status_topic.c_str(), static_cast<int>(offline.size()), offline.data(), 1, true);
    if (!settings_.address.user.empty() || settings_.password)
        mosquitto_username_pw_set(mosq_, settings_.address.user.empty() ? nullptr : settings_.address.user.c_str(),
                                  settings_.password ? settings_.password->c_str() : nullptr);
    if (settings_.address.tls) {
        const int rc = settings_.ca_file.empty()
                           ? mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                           : mosquitto_tls_set(mosq_, settings_.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = "TLS не настраивается" + (settings_.ca_file.empty() ? "" : " с «" + settings_.ca_file + "»") + ": " +
                  library_error(rc);
            return false;
        }
    }
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    // The outcome is not checked: a broker that is slow or down still lets start() return true,
    // and the thread goes on trying. refused() tells of a rejected login.
    changed_.wait_for(lock, first_wait, [this] { return first_outcome_.load(); });
    return true;
}

void MqttPublisher::publish(std::string topic, std::string payload, bool retain) {
    {
        std::lock_guard lock(mutex_);
        // The user hears of an overflow once, until hand_over_queued() has emptied the queue. The
        // notice runs with mutex_ held, so it must not call publish() on this object.
        if (!queue_.push({std::move(topic), std::move(payload), retain}) && !overflow_told_) {
            overflow_told_ = true;
            notice_("очередь MQTT переполнена (" + std::to_string(queue_.limit()) +
                    "): самые старые показания отбрасываются");
        }
    }
    wake();
}

void MqttPublisher::finish(std::chrono::milliseconds drain_wait) {
    // Makes a second call harmless, such as the destructor's after an explicit finish().
    if (!thread_.joinable()) return;
    if (!refused_) {
        // An orderly disconnect makes the broker discard the last will, so "offline" has to be
        // sent as a message of its own.
        publish(settings_.status_topic, "offline", true);
        std::unique_lock lock(mutex_);
        // Without a connection nothing can drain, so the wait ends at once instead of using up
        // drain_wait.
        changed_.wait_for(lock, drain_wait, [this] {
            return !connected_ || refused_ || (queue_.empty() && unacknowledged_ == 0);
        });
    }
    {
        std::lock_guard lock(mutex_);  // a wait between its check and its sleep still sees it
        stopping_ = true;
    }
    // The thread may be asleep in poll(), which the eventfd ends, or in wait_before_retry(), which
    // changed_ ends. Both signals are needed.
    wake();
    changed_.notify_all();
    thread_.join();
}

void MqttPublisher::wake() {
    const uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
}

void MqttPublisher::run() {
    bool first = true;
    while (!stopping_ && !refused_) {
        if (connect_once(first)) serve_connection();
        first = false;
        {
            // An attempt that failed before any answer from the broker never reaches on_connect(),
            // so start() is released here.
            std::lock_guard lock(mutex_);
            first_outcome_ = true;
        }
        changed_.notify_all();
        if (stopping_ || refused_) break;
        wait_before_retry(delay_.next_seconds());
    }
    if (connected_) mosquitto_disconnect(mosq_);
    connected_ = false;
    changed_.notify_all();
}

bool MqttPublisher::connect_once(bool first) {
    // Success means only that the connection is open; the broker's answer comes later, in
    // on_connect(). Reconnecting reuses the host, port and keep-alive that the first call stored.
    const int rc = first ? mosquitto_connect(mosq_, settings_.address.host.c_str(), settings_.address.port, kKeepAliveSeconds)
                         : mosquitto_reconnect(mosq_);
    if (rc == MOSQ_ERR_SUCCESS) return true;
    went_down(library_error(rc));
    return false;
}

// Until the connection drops or the publisher stops: the socket's traffic,
// the keep-alive, and the queue whenever it or the acknowledgements move.
void MqttPublisher::serve_connection() {
    while (!stopping_ && !refused_) {
        const int socket = mosquitto_socket(mosq_);
        if (socket < 0) break;
        // POLLOUT is asked for only when the library has something to write. A socket is nearly
        // always writable, so otherwise poll() would return at once and the loop would spin.
        pollfd fds[2] = {{socket, static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0)), 0},
                         {wake_fd_, POLLIN, 0}};
        // The one-second timeout lets mosquitto_loop_misc() run on an idle line too, since it
        // sends the keep-alive pings.
        if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            // One read resets the eventfd's counter, however many publish() calls raised it;
            // unread, it would keep poll() from sleeping.
            uint64_t count = 0;
            (void)!::read(wake_fd_, &count, sizeof count);
        }
        int rc = MOSQ_ERR_SUCCESS;
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) rc = mosquitto_loop_read(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS && (fds[0].revents & POLLOUT)) rc = mosquitto_loop_write(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq_);
        // Checked before rc, so that a refused login is not reported as a lost connection as well.
        if (refused_) break;
        if (rc != MOSQ_ERR_SUCCESS) {
            {
                std::lock_guard lock(mutex_);
                connected_ = false;
            }
            changed_.notify_all();
            went_down(rc == MOSQ_ERR_CONN_LOST ? "связь потеряна" : library_error(rc));
            return;
        }
        // Runs after every pass, as either a new message or an acknowledgement may have made a
        // handover possible. With 20 unacknowledged nothing moves; one acknowledgement makes it
        // 19, and one more message goes out.
        hand_over_queued();
    }
}

void MqttPublisher::hand_over_queued() {
    while (connected_ && unacknowledged_ < kInFlight) {
        OutgoingMessage message;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            message = queue_.pop();
            if (queue_.empty()) overflow_told_ = false;
        }
        ++unacknowledged_;
        const int rc = mosquitto_publish(mosq_, nullptr, message.topic.c_str(), static_cast<int>(message.payload.size()),
                                         message.payload.data(), 1, message.retain);
        // Accepted by the library, the message is resent by it after a
        // reconnect until acknowledged; refused, it is lost with the link.
        if (rc != MOSQ_ERR_SUCCESS) --unacknowledged_;
    }
}

void MqttPublisher::wait_before_retry(unsigned seconds) {
    std::unique_lock lock(mutex_);
    // Only stopping_ cuts the delay short. Messages published meanwhile stay in the queue.
    changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_.load(); });
}

void MqttPublisher::went_down(const std::string& reason) {
    // Tells the user once per outage, with the first reason. on_connect() clears the flag when the
    // broker accepts again.
    if (told_down_) return;
    told_down_ = true;
    notice_("брокер MQTT " + settings_.address.text() + " недоступен (" + reason +
            "): показания копятся в очереди, попытки соединиться продолжаются");
}

void MqttPublisher::on_connect(mosquitto* mosq, void* self_pointer, int rc) {
    auto& self = *static_cast<MqttPublisher*>(self_pointer);
    if (rc != 0) {
        if (credentials_refused(rc)) {
            self.refused_ = true;
            self.notice_("брокер MQTT " + self.settings_.address.text() +
                         " отказал во входе: неверное имя пользователя или пароль");
        } else {
            self.went_down(mosquitto_connack_string(rc));
        }
    } else {
        // Reset only once the broker accepts, so a broker that opens connections but rejects them
        // still meets growing delays.
        self.delay_.reset();
        self.connected_ = true;
        const std::string online = "online";
        // Sent past the queue but counted, because on_publish() subtracts one for its
        // acknowledgement too.
        self.unacknowledged_ += 1;
        mosquitto_publish(mosq, nullptr, self.settings_.status_topic.c_str(), static_cast<int>(online.size()),
                          online.data(), 1, true);
        if (self.told_down_) self.notice_("брокер MQTT " + self.settings_.address.text() + " снова доступен");
        self.told_down_ = false;
    }
    {
        std::lock_guard lock(self.mutex_);
        self.first_outcome_ = true;
    }
    self.changed_.notify_all();
}

void MqttPublisher::on_publish(mosquitto*, void* self_pointer, int) {
    auto& self = *static_cast<MqttPublisher*>(self_pointer);
    {
        std::lock_guard lock(self.mutex_);  // no waiter misses the change
        if (self.unacknowledged_ > 0) --self.unacknowledged_;
    }
    self.changed_.notify_all();
}
