// The client on its own against Debian's mosquitto: what it keeps while
// the broker is away, and what it says about it.
#include <gtest/gtest.h>

#include <mutex>

#include "mqtt/mqtt_publisher.h"
#include "test_broker.h"
#include "test_subscriber.h"

namespace {
using Messages = std::vector<TestSubscriber::Message>;

struct Notices {
    std::mutex mutex;
    std::vector<std::string> lines;
    MqttPublisher::Notice sink() {
        return [this](const std::string& text) {
            std::lock_guard lock(mutex);
            lines.push_back(text);
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// Five messages queued while the broker is down, with room for three: the
// two oldest are dropped, told once; the three others arrive in order once
// the broker is back, after the line's status.
TEST(MqttPublisher, AFullQueueDropsTheOldestTellsItOnceAndSendsTheRestInOrder) {
    TestBroker broker;
    TestSubscriber subscriber(broker.port(), "q/#");
    broker.stop();
    BrokerSettings settings;
    std::string error;
    settings.address = *parse_broker_url(broker.url() + "/q", error);
    settings.client_id = "torem-queue-test";
    settings.status_topic = "q/status";
    settings.queue_limit = 3;
    Notices notices;
    MqttPublisher publisher(settings, notices.sink());
    ASSERT_TRUE(publisher.start(std::chrono::seconds(3), error)) << error;
    for (int i = 1; i <= 5; ++i) publisher.publish("q/state", std::to_string(i), false);
    broker.start();
    ASSERT_TRUE(subscriber.wait_until([&](const Messages&) { return subscriber.on("q/state").size() >= 3; },
                                      std::chrono::seconds(60)));
    publisher.finish(std::chrono::seconds(2));
    ASSERT_TRUE(subscriber.wait_until([&](const Messages&) { return subscriber.on("q/status").size() >= 2; }));
    EXPECT_EQ(payloads(subscriber.on("q/state")), (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_EQ(payloads(subscriber.on("q/status")), (std::vector<std::string>{"online", "offline"}));
    const std::string where = "брокер MQTT " + broker.url();
    EXPECT_EQ(notices.taken(),
              (std::vector<std::string>{
                  where + " недоступен (Connection refused): показания копятся в очереди, попытки соединиться продолжаются",
                  "очередь MQTT переполнена (3): самые старые показания отбрасываются", where + " снова доступен"}));
}

}  // namespace
