// torem watch --mqtt as the real program against torem-sim over a pty and
// Debian's mosquitto on 127.0.0.1: what a subscriber of its own receives,
// compared with what the watch printed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "cli_process.h"
#include "sim_process.h"
#include "test_broker.h"
#include "test_subscriber.h"

namespace {
using Messages = std::vector<TestSubscriber::Message>;

const std::string kDevice5 =
    "addr=5,baud=9600,name=TOREM5,version=V1.02 demo,res=12,kol_step=40,por_step=39,izmproc=42.5,izmznach=425.25,"
    "izm_imp=70000,coils=0x75";
const std::string kDevice7 = "addr=7,baud=9600,name=TOREM7,version=V2.00,izmproc=10,izmznach=100";

// The line's topic level: the port's file name.
std::string line_of(const SimProcess& sim) { return sim.link_path().substr(sim.link_path().rfind('/') + 1); }

std::vector<std::string> watch_args(const SimProcess& sim, const std::string& url, const std::string& addresses,
                                    std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"watch",  "--port", sim.link_path(), "--speed", "9600", "--address", addresses,
                                     "--period", "1", "--json", "--mqtt", url};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// What a watch printed of its readings: the statistics it prints at its
// end are not published.
std::vector<std::string> readings_of(const CliProcess& watch) {
    std::vector<std::string> readings;
    for (const std::string& line : watch.out_lines())
        if (line.rfind("{\"stats\":", 0) != 0) readings.push_back(line);
    return readings;
}

std::vector<std::string> lines_with(const std::vector<std::string>& lines, const std::string& needle) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    return found;
}

std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

auto has_on(const std::string& topic, const std::string& payload) {
    return [=](const Messages& ms) {
        return std::any_of(ms.begin(), ms.end(), [&](const auto& m) { return m.topic == topic && m.payload == payload; });
    };
}

// Two devices and a silent address over three rounds under a prefix of
// two levels: each reading on its device's state topic exactly as printed,
// availability per device, and the line's status online, then offline at
// the end.
TEST(MqttWatch, PublishesEachReadingAsPrintedWithAvailabilityAndTheLinesStatus) {
    TestBroker broker;
    SimProcess sim({"--device", kDevice5, "--device", kDevice7});
    TestSubscriber subscriber(broker.port(), "site/a/#");
    const std::string base = "site/a/" + line_of(sim);
    CliProcess watch(watch_args(sim, broker.url() + "/site/a", "5,9,7", {"--count", "3"}));
    EXPECT_EQ(watch.wait(), 1) << watch.err();  // address 9 is silent
    ASSERT_TRUE(subscriber.wait_until(has_on(base + "/status", "offline"))) << watch.err();

    const std::vector<std::string> out = readings_of(watch);
    ASSERT_EQ(out.size(), 9u) << watch.out();
    EXPECT_EQ(payloads(subscriber.on(base + "/5/state")), lines_with(out, "\"address\":5,\"speed\""));
    EXPECT_EQ(payloads(subscriber.on(base + "/7/state")), lines_with(out, "\"address\":7,\"speed\""));
    EXPECT_EQ(lines_with(out, "\"address\":5,\"speed\"").size(), 3u);
    EXPECT_TRUE(subscriber.on(base + "/9/state").empty());
    EXPECT_EQ(payloads(subscriber.on(base + "/5/availability")), std::vector<std::string>{"online"});
    EXPECT_EQ(payloads(subscriber.on(base + "/7/availability")), std::vector<std::string>{"online"});
    EXPECT_EQ(payloads(subscriber.on(base + "/9/availability")), std::vector<std::string>{"offline"});
    EXPECT_EQ(payloads(subscriber.on(base + "/status")), (std::vector<std::string>{"online", "offline"}));
    std::set<std::string> topics;
    for (const auto& m : subscriber.messages()) topics.insert(m.topic);
    EXPECT_EQ(topics.size(), 6u);  // nothing else was published
    EXPECT_EQ(watch.err(), "");  // JSON holds the silent address's code
}

// With --stats N each device's statistics go to its stats topic every N
// rounds, as printed at that round; the ones printed at the end stay local.
TEST(MqttWatch, StatisticsEveryNRoundsGoToEachDevicesStatsTopic) {
    TestBroker broker;
    SimProcess sim({"--device", kDevice5});
    TestSubscriber subscriber(broker.port(), "torem/#");
    const std::string base = "torem/" + line_of(sim);
    CliProcess watch(watch_args(sim, broker.url(), "5,9", {"--count", "2", "--stats", "1"}));
    EXPECT_EQ(watch.wait(), 1) << watch.err();
    ASSERT_TRUE(subscriber.wait_until(has_on(base + "/status", "offline"))) << watch.err();

    std::vector<std::string> printed;  // a device's statistics after rounds 1 and 2
    for (const std::string& line : watch.out_lines())
        if (line.rfind("{\"stats\":\"device\"", 0) == 0) printed.push_back(line);
    ASSERT_EQ(printed.size(), 4u) << watch.out();  // 5 and 9 after each round; nothing new at the end
    EXPECT_EQ(payloads(subscriber.on(base + "/5/stats")), lines_with(printed, "\"address\":5,"));
    EXPECT_EQ(payloads(subscriber.on(base + "/9/stats")), lines_with(printed, "\"address\":9,"));
    EXPECT_EQ(json_value(payloads(subscriber.on(base + "/9/stats")).back(), "o[\"requests\"], o[\"no_reply\"]"),
              "2 2");
}

// A subscriber that comes later gets the retained discovery configs: six a
// device, valid JSON, naming the device, its version and its own state and
// availability topics.
TEST(MqttWatch, DiscoveryConfigsAreRetainedAndNameTheDevicesTopics) {
    TestBroker broker;
    SimProcess sim({"--device", kDevice5, "--device", kDevice7});
    CliProcess watch(watch_args(sim, broker.url(), "5,7", {"--count", "1", "--ha-discovery"}));
    ASSERT_EQ(watch.wait(), 0) << watch.err();
    TestSubscriber late(broker.port(), "homeassistant/#", "torem-test-late");
    ASSERT_TRUE(late.wait_until([](const Messages& ms) { return ms.size() >= 12; })) << late.messages().size();
    // None beyond the twelve: a marker of the test's own comes back after
    // every retained one.
    const std::string marker = "homeassistant/torem-test/end";
    late.publish(marker, "end");
    ASSERT_TRUE(late.wait_until(has_on(marker, "end")));
    Messages configs;
    for (const auto& m : late.messages())
        if (m.topic != marker) configs.push_back(m);
    ASSERT_EQ(configs.size(), 12u);
    const std::string line = line_of(sim);
    // Every config's fields as one line, in one python3 run.
    std::map<std::string, std::string> by_topic;
    for (const auto& c : configs) {
        EXPECT_TRUE(c.retained) << c.topic;
        by_topic[c.topic] = c.payload;
    }
    std::string array = "[";
    for (const auto& [topic, payload] : by_topic) array += (array.size() > 1 ? "," : "") + payload;
    const std::string fields = json_value(
        array + "]",
        "\"\\n\".join(\"|\".join([c[\"state_topic\"], c[\"device\"][\"name\"], c[\"device\"][\"sw_version\"], "
        "c[\"value_template\"], c.get(\"unit_of_measurement\", \"-\"), c.get(\"state_class\", \"-\"), "
        "c.get(\"payload_on\", \"-\"), c[\"unique_id\"], c[\"device\"][\"identifiers\"][0], "
        "\",\".join(a[\"topic\"] for a in c[\"availability\"])]) for c in o)");

    struct Entity {
        std::string component, key, value_template, unit, state_class, payload_on;
    };
    const std::vector<Entity> entities = {
        {"binary_sensor", "K1", "{{ value_json['keys']['K1'] }}", "-", "-", "1"},
        {"binary_sensor", "K2", "{{ value_json['keys']['K2'] }}", "-", "-", "1"},
        {"sensor", "percent", "{{ value_json.percent }}", "%", "measurement", "-"},
        {"sensor", "pulses", "{{ value_json.pulses }}", "-", "measurement", "-"},
        {"sensor", "step", "{{ value_json.step }}", "-", "measurement", "-"},
        {"sensor", "value", "{{ value_json.value }}", "Ω", "measurement", "-"},
    };
    struct Device {
        std::string address, name, version;
    };
    std::map<std::string, std::string> expected;  // topic -> fields, in the same order as by_topic
    for (const Device& d : {Device{"5", "TOREM5", "V1.02 demo"}, Device{"7", "TOREM7", "V2.00"}})
        for (const Entity& e : entities) {
            const std::string id = "torem_" + line + "_" + d.address;
            const std::string device_topic = "torem/" + line + "/" + d.address;
            expected["homeassistant/" + e.component + "/" + id + "_" + e.key + "/config"] =
                device_topic + "/state|" + d.name + "|" + d.version + "|" + e.value_template + "|" + e.unit + "|" +
                e.state_class + "|" + e.payload_on + "|" + id + "_" + e.key + "|" + id + "|torem/" + line +
                "/status," + device_topic + "/availability";
        }
    std::string expected_fields;
    for (const auto& [topic, text] : expected) expected_fields += (expected_fields.empty() ? "" : "\n") + text;
    EXPECT_EQ(fields, expected_fields);
    std::vector<std::string> topics, expected_topics;
    for (const auto& [topic, payload] : by_topic) topics.push_back(topic);
    for (const auto& [topic, text] : expected) expected_topics.push_back(topic);
    EXPECT_EQ(topics, expected_topics);
}

// A killed process sends nothing more: the broker publishes its last will.
TEST(MqttWatch, SigkillLeavesOfflineAsTheLastWill) {
    TestBroker broker;
    SimProcess sim({"--device", kDevice5});
    TestSubscriber subscriber(broker.port(), "torem/#");
    const std::string status = "torem/" + line_of(sim) + "/status";
    CliProcess watch(watch_args(sim, broker.url(), "5"));
    ASSERT_TRUE(subscriber.wait_until([&](const Messages&) {
        return !subscriber.on(status).empty() && !subscriber.on("torem/" + line_of(sim) + "/5/state").empty();
    }));
    watch.signal(SIGKILL);
    EXPECT_EQ(watch.wait(), 128 + SIGKILL);
    ASSERT_TRUE(subscriber.wait_until(has_on(status, "offline")));
    EXPECT_EQ(payloads(subscriber.on(status)), (std::vector<std::string>{"online", "offline"}));
}

// The broker stopped for a few rounds and started again: the line is read
// on without a pause, the readings of the outage arrive after the
// reconnect in order with none lost, and stderr says it once each way.
TEST(MqttWatch, ReadingsOfABrokerOutageArriveInOrderAfterTheReconnect) {
    TestBroker broker;
    SimProcess sim({"--device", kDevice5, "--device", kDevice7});
    TestSubscriber subscriber(broker.port(), "torem/#");
    const std::string base = "torem/" + line_of(sim);
    CliProcess watch(watch_args(sim, broker.url(), "5,7"));
    ASSERT_TRUE(subscriber.wait_until([&](const Messages&) { return subscriber.on(base + "/5/state").size() >= 2; }));
    broker.stop();
    const std::size_t printed_at_stop = readings_of(watch).size();
    // Readings go on while the broker is away.
    for (int i = 0; i < 1000 && readings_of(watch).size() < printed_at_stop + 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(readings_of(watch).size(), printed_at_stop + 8) << watch.err();
    broker.start();
    const std::size_t printed_at_start = readings_of(watch).size();
    ASSERT_TRUE(subscriber.wait_until(
        [&](const Messages&) { return subscriber.on(base + "/7/state").size() >= printed_at_start / 2 + 2; },
        std::chrono::seconds(60)))
        << watch.err();
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.wait(), 143);
    ASSERT_TRUE(subscriber.wait_until(has_on(base + "/status", "offline")));

    Messages states;
    for (const auto& m : subscriber.messages())
        if (m.topic.size() > 6 && m.topic.substr(m.topic.size() - 6) == "/state") states.push_back(m);
    // QoS 1 may deliver a message again after a reconnect; each reading's
    // first arrival is what counts (its time and address make it unique).
    std::vector<std::string> received;
    std::set<std::string> seen;
    for (const std::string& p : payloads(states))
        if (seen.insert(p).second) received.push_back(p);
    const std::vector<std::string> printed = readings_of(watch);
    EXPECT_EQ(received, printed);
    EXPECT_EQ(count_of(watch.err(), "недоступен"), 1u) << watch.err();
    EXPECT_EQ(count_of(watch.err(), "снова доступен"), 1u) << watch.err();
    EXPECT_EQ(count_of(watch.err(), "\n"), 2u) << watch.err();
}

// The password from a file or from the environment; a wrong one is one
// line saying so and status 3, with nothing of the password shown.
TEST(MqttWatch, APasswordFromAFileOrTheEnvironmentAndAWrongOneIsStatus3) {
    TestBroker broker({.password = true});
    struct Case {
        std::string password;
        bool from_file;
        int status;
    };
    for (const Case& c : {Case{"secret", true, 0}, Case{"secret", false, 0}, Case{"wrong-one", true, 3},
                          Case{"wrong-one", false, 3}}) {
        SCOPED_TRACE(c.password + (c.from_file ? " from a file" : " from the environment"));
        SimProcess sim({"--device", kDevice5});
        std::vector<std::string> more = {"--count", "1"};
        std::vector<std::string> environment;
        if (c.from_file) {
            more.insert(more.end(), {"--mqtt-password-file", broker.file_with("password", c.password + "\n")});
        } else {
            environment.push_back("TOREM_MQTT_PASSWORD=" + c.password);
        }
        CliProcess watch(watch_args(sim, broker.url("torem"), "5", more), false, {}, environment);
        EXPECT_EQ(watch.wait(), c.status) << watch.err();
        if (c.status == 0) {
            EXPECT_EQ(watch.err(), "");
            EXPECT_EQ(readings_of(watch).size(), 1u);
        } else {
            EXPECT_EQ(watch.err(), "torem: брокер MQTT " + broker.url() +
                                       " отказал во входе: неверное имя пользователя или пароль\n");
            EXPECT_EQ(watch.out(), "");
        }
        EXPECT_EQ(watch.err().find(c.password), std::string::npos);
    }
}

// TLS with the CA given: the readings arrive. Without it the system's CA
// store does not know the test's CA: the broker is unreachable, the line
// is read all the same.
TEST(MqttWatch, MqttsWithTheTestsCaPublishesAndWithoutItTheLineGoesOn) {
    TestBroker broker({.tls = true});
    TestSubscriber subscriber(broker.port(), "torem/#");
    const std::string url = "mqtts://127.0.0.1:" + std::to_string(broker.tls_port());
    for (const bool with_ca : {true, false}) {
        SCOPED_TRACE(with_ca ? "with --mqtt-ca" : "with the system's CA store");
        SimProcess sim({"--device", kDevice5});
        std::vector<std::string> more = {"--count", "2"};
        if (with_ca) more.insert(more.end(), {"--mqtt-ca", broker.ca_file()});
        CliProcess watch(watch_args(sim, url, "5", more));
        EXPECT_EQ(watch.wait(), 0) << watch.err();
        EXPECT_EQ(readings_of(watch).size(), 2u);
        const std::string state = "torem/" + line_of(sim) + "/5/state";
        if (with_ca) {
            ASSERT_TRUE(subscriber.wait_until([&](const Messages&) { return subscriber.on(state).size() == 2; }));
            EXPECT_EQ(payloads(subscriber.on(state)), readings_of(watch));
            EXPECT_EQ(watch.err(), "");
        } else {
            EXPECT_EQ(count_of(watch.err(), "torem: брокер MQTT " + url + " недоступен ("), 1u) << watch.err();
        }
    }
}

}  // namespace
