// The parts of publishing that need no broker: the URL, the line's topic
// level, the queue's bound, the reconnect delays, the password's source
// and the watch's MQTT options.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/cli_options.h"
#include "cli/watch_publishing.h"
#include "mqtt/broker_url.h"
#include "mqtt/line_topics.h"
#include "mqtt/outgoing_queue.h"
#include "mqtt/reconnect_delay.h"

namespace {

TEST(BrokerUrl, TakesSchemeUserHostPortAndPrefix) {
    struct Case {
        std::string url;
        bool tls;
        std::string user, host;
        uint16_t port;
        std::string prefix, text;
    };
    // Whatever the URL leaves out is filled in: port 1883 for mqtt and 8883 for mqtts, and the
    // prefix torem. A slash at the end of the prefix is dropped, and a lone slash counts as no
    // prefix.
    const Case cases[] = {
        {"mqtt://broker", false, "", "broker", 1883, "torem", "mqtt://broker:1883"},
        {"mqtts://broker", true, "", "broker", 8883, "torem", "mqtts://broker:8883"},
        {"mqtt://ivan@10.0.0.2:1884/site/hall", false, "ivan", "10.0.0.2", 1884, "site/hall", "mqtt://10.0.0.2:1884"},
        {"mqtt://[::1]:2000/p/", false, "", "::1", 2000, "p", "mqtt://[::1]:2000"},
        {"mqtts://[fe80::1]/", true, "", "fe80::1", 8883, "torem", "mqtts://[fe80::1]:8883"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        const auto address = parse_broker_url(c.url, error);
        ASSERT_TRUE(address) << error;
        EXPECT_EQ(address->tls, c.tls);
        EXPECT_EQ(address->user, c.user);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->prefix, c.prefix);
        // The text form leaves out user and prefix but shows the port even when it was a default.
        // It also puts the brackets back around an IPv6 host, which `host` holds without them.
        EXPECT_EQ(address->text(), c.text);
    }
}

TEST(BrokerUrl, RefusesWhatItCannotUseAndNeverAPasswordInTheUrl) {
    // The whole message is compared. 65536 is one past the largest port number, and a colon with
    // nothing after it is refused, not read as the default port.
    const std::pair<std::string, std::string> cases[] = {
        {"tcp://broker", "«tcp://broker»: допустимо mqtt://[ИМЯ@]УЗЕЛ[:ПОРТ][/ПРЕФИКС] или mqtts://…"},
        {"mqtt://", "«mqtt://»: не задан узел брокера; допустимо mqtt://[ИМЯ@]УЗЕЛ[:ПОРТ][/ПРЕФИКС] или mqtts://…"},
        {"mqtt://h:0", "«mqtt://h:0»: порт брокера от 1 до 65535"},
        {"mqtt://h:65536", "«mqtt://h:65536»: порт брокера от 1 до 65535"},
        {"mqtt://h:", "«mqtt://h:»: порт брокера от 1 до 65535"},
        {"mqtt://h/a/#", "«mqtt://h/a/#»: префикс без #, + и пустых уровней"},
        {"mqtt://h/a//b", "«mqtt://h/a//b»: префикс без #, + и пустых уровней"},
        {"mqtt://ivan:secret@h", "пароль в URL не принимается: задайте --mqtt-password-file или TOREM_MQTT_PASSWORD"},
    };
    for (const auto& [url, message] : cases) {
        std::string error;
        EXPECT_FALSE(parse_broker_url(url, error)) << url;
        EXPECT_EQ(error, message);
        // The error may end up on a screen or in a log, so it must not repeat the password; the
        // other messages do quote the URL.
        EXPECT_EQ(error.find("secret"), std::string::npos);
    }
}

TEST(LineTopics, ThePortsNameAsOneTopicLevel) {
    // A device path gives its last part, and a gateway URL gives gw-, host and port without any
    // path behind them. Characters unfit for one topic level become dashes: + and # are MQTT
    // wildcards. For [::1] the brackets go and each colon turns into a dash, so gw- plus --1 plus
    // -4001 makes gw---1-4001.
    const std::pair<std::string, std::string> cases[] = {
        {"COM1", "COM1"},
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R+x#1", "usb-FTDI_FT232R-x-1"},
        {"rfc2217://10.0.0.5:4001", "gw-10.0.0.5-4001"},
        {"socket://[::1]:4001", "gw---1-4001"},
        {"socket://gw.local:23/extra", "gw-gw.local-23"},
    };
    for (const auto& [port, line] : cases) EXPECT_EQ(topic_safe_line(port), line) << port;
    const LineTopics topics{"site/a", "ttyUSB0"};
    EXPECT_EQ(topics.state(5), "site/a/ttyUSB0/5/state");
    EXPECT_EQ(topics.availability(247), "site/a/ttyUSB0/247/availability");
    EXPECT_EQ(topics.stats(5), "site/a/ttyUSB0/5/stats");
    EXPECT_EQ(topics.status(), "site/a/ttyUSB0/status");
    // The host name is cleaned in the same way; its space becomes a dash.
    EXPECT_EQ(default_client_id("panel pc", "ttyUSB0"), "torem-panel-pc-ttyUSB0");
}

TEST(OutgoingQueue, PastItsBoundTheOldestGoFirstAndTheDropsAreCountedUntilItEmpties) {
    OutgoingQueue queue(3);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(queue.push({"t", std::to_string(i), false}));
    // False does not mean refused: the new message goes in and the oldest one goes out. After 4
    // and 5 are pushed, 1 and 2 are gone and the count stands at 2.
    EXPECT_FALSE(queue.push({"t", "4", false}));
    EXPECT_FALSE(queue.push({"t", "5", true}));
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue.dropped(), 2u);
    std::string order;
    while (!queue.empty()) order += queue.pop().payload;
    EXPECT_EQ(order, "345");
    // Popping the last message sets the count back to zero, so the next overflow is counted
    // afresh.
    EXPECT_EQ(queue.dropped(), 0u);
}

TEST(ReconnectDelay, DoublesUpTo30SecondsAndStartsAgainAfterAConnection) {
    ReconnectDelay delay;
    std::vector<unsigned> seen;
    for (int i = 0; i < 8; ++i) seen.push_back(delay.next_seconds());
    // After 16 doubling would give 32, which is cut to 30 and stays there until reset.
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 2, 4, 8, 16, 30, 30, 30}));
    delay.reset();
    EXPECT_EQ(delay.next_seconds(), 1u);
}

// Parses the words as options of the watch verb; an empty result means refusal, with the reason in
// `error`.
std::optional<CliOptions> watch_options(const std::vector<std::string>& words, std::string& error) {
    return parse_verb_options(Verb::watch, words, error);
}

TEST(MqttOptions, TheDiscoveryPrefixMayBeLeftOutAndTheMqttOptionsNeedMqtt) {
    std::string error;
    struct Case {
        std::vector<std::string> words;
        std::optional<std::string> discovery;
    };
    // A bare --ha-discovery takes the next word as its prefix unless there is none or, as with
    // --count, it is another option; it then falls back to homeassistant. Without the option the
    // value stays empty, which keeps "not asked for" apart from "asked for with the default".
    const Case good[] = {
        {{"--mqtt", "mqtt://h", "--ha-discovery"}, "homeassistant"},
        {{"--mqtt", "mqtt://h", "--ha-discovery", "--count", "1"}, "homeassistant"},
        {{"--mqtt", "mqtt://h", "--ha-discovery", "ha"}, "ha"},
        {{"--mqtt=mqtt://h", "--ha-discovery=ha/x"}, "ha/x"},
        {{"--mqtt", "mqtts://h", "--mqtt-ca", "ca.crt", "--mqtt-client-id", "me"}, std::nullopt},
    };
    for (const Case& c : good) {
        const auto options = watch_options(c.words, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->ha_discovery, c.discovery);
        EXPECT_EQ(options->mqtt->host, "h");
    }
    // Options that depend on another are refused when that one is missing: the MQTT options need
    // --mqtt, and --mqtt-ca needs a mqtts address. A password as a command-line option is simply
    // unknown.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--ha-discovery"}, "параметры MQTT без --mqtt: задайте --mqtt URL"},
        {{"--mqtt-password-file", "p"}, "параметры MQTT без --mqtt: задайте --mqtt URL"},
        {{"--mqtt", "mqtt://h", "--mqtt-ca", "ca.crt"}, "--mqtt-ca только с mqtts://"},
        {{"--mqtt", "mqtt://h", "--ha-discovery=/x"}, "--ha-discovery «/x»: префикс без #, + и / по краям"},
        {{"--mqtt", "http://h"}, "--mqtt «http://h»: допустимо mqtt://[ИМЯ@]УЗЕЛ[:ПОРТ][/ПРЕФИКС] или mqtts://…"},
        {{"--mqtt-password", "secret"}, "неизвестный параметр --mqtt-password для watch"},
    };
    for (const auto& [words, message] : bad) {
        EXPECT_FALSE(watch_options(words, error));
        EXPECT_EQ(error, message);
    }
    // The option belongs to certain verbs: a URL that watch accepts is refused for read.
    EXPECT_FALSE(parse_verb_options(Verb::read, {"--mqtt", "mqtt://h"}, error));
}

TEST(MqttPassword, TheFilesFirstLineElseTheEnvironmentElseNone) {
    const std::string path = testing::TempDir() + "torem-mqtt-password";
    // The Windows line end and the second line are there to be left out: only from-file may come
    // back, without its \r.
    std::ofstream(path) << "from-file\r\nsecond line\n";
    CliOptions with_file;
    with_file.mqtt_password_file = path;
    const CliOptions without_file;
    struct Case {
        const CliOptions* options;
        const char* environment;
        std::optional<std::string> password;
    };
    // The first row gives both sources, so it shows that the file wins over the environment. A
    // null pointer for the environment means there is no password at all, and that still counts as
    // success.
    const Case cases[] = {
        {&with_file, "from-env", "from-file"},
        {&without_file, "from-env", "from-env"},
        {&without_file, "", ""},
        {&without_file, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // Starts with an old value so that the last row proves the call clears it and does not
        // merely leave it unset.
        std::optional<std::string> password = "stale";
        std::string error;
        EXPECT_TRUE(mqtt_password(*c.options, c.environment, password, error)) << error;
        EXPECT_EQ(password, c.password);
    }
    CliOptions missing;
    missing.mqtt_password_file = path + ".none";
    std::optional<std::string> password;
    std::string error;
    // A named file that cannot be read is an error even though the environment offers a password;
    // falling back silently would hide a mistyped path.
    EXPECT_FALSE(mqtt_password(missing, "x", password, error));
    EXPECT_EQ(error, "--mqtt-password-file: файл «" + path + ".none» не читается: No such file or directory");
    std::remove(path.c_str());
}

}  // namespace
