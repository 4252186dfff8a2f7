/*
 * Turns the results of a watch into MQTT messages on the topics of the line and its devices.
 * start() creates the publisher and must succeed before a reading, failure, discovery or
 * statistics call, since these use the pointer unchecked. Two maps keyed by device address
 * remember the last availability queued and whose discovery configs have gone out, so neither is
 * repeated needlessly.
 */
#include "cli/watch_publishing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cli/cli_session.h"
#include "mqtt/ha_discovery.h"

namespace {
// Time for the first connection's outcome before the first round: enough
// for a broker on the site's network to answer, short enough to start at
// once when it is down.
constexpr auto kFirstOutcome = std::chrono::seconds(3);
// At the end, queued readings and "offline" get this long to be acknowledged.
constexpr auto kDrainAtEnd = std::chrono::milliseconds(500);

std::string host_name() {
    char name[256] = {};
    // The buffer is zeroed and its last byte withheld, so a cut-off name still ends in a null.
    if (::gethostname(name, sizeof name - 1) != 0) return "host";
    return name;
}
}  // namespace

// A password file, once named, decides alone: failing to open it is an error, not a reason to turn
// to the environment.
bool mqtt_password(const CliOptions& options, const char* environment_value, std::optional<std::string>& password,
                   std::string& error) {
    password.reset();
    if (!options.mqtt_password_file.empty()) {
        std::ifstream in(options.mqtt_password_file);
        if (!in) {
            error = "--mqtt-password-file: файл «" + options.mqtt_password_file + "» не читается: " + std::strerror(errno);
            return false;
        }
        std::string line;
        std::getline(in, line);
        // getline drops only the line feed, so a file with CRLF endings would otherwise leave a
        // carriage return in the password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        password = line;
        return true;
    }
    if (environment_value) password = std::string(environment_value);
    return true;
}

// Keeps a reference to options, which must outlive this object, and needs options.mqtt to be set.
WatchPublishing::WatchPublishing(const CliOptions& options, const std::string& line_name) : options_(options) {
    topics_.prefix = options.mqtt->prefix;
    topics_.line = topic_safe_line(line_name);
}

WatchPublishing::~WatchPublishing() {
    // There is no publisher if start() was not called or stopped at the password.
    if (publisher_) publisher_->finish(kDrainAtEnd);
}

bool WatchPublishing::start(std::string& error) {
    BrokerSettings settings;
    settings.address = *options_.mqtt;
    if (!mqtt_password(options_, std::getenv("TOREM_MQTT_PASSWORD"), settings.password, error)) return false;
    settings.client_id =
        options_.mqtt_client_id.empty() ? default_client_id(host_name(), topics_.line) : options_.mqtt_client_id;
    settings.ca_file = options_.mqtt_ca;
    settings.status_topic = topics_.status();
    publisher_ = std::make_unique<MqttPublisher>(std::move(settings), [](const std::string& text) { print_error_line(text); });
    return publisher_->start(kFirstOutcome, error);
}

void WatchPublishing::reading(uint8_t address, const std::string& json) {
    // Looking up an unknown address inserts false, so a device's first reading also announces it
    // online.
    if (!available_[address]) publisher_->publish(topics_.availability(address), "online", true);
    available_[address] = true;
    publisher_->publish(topics_.state(address), json, false);
}

void WatchPublishing::failure(uint8_t address) {
    // Uses find, as operator[] would make a device not yet seen look already offline. Failure,
    // failure, reading queues "offline", nothing, then "online".
    const auto known = available_.find(address);
    if (known == available_.end() || known->second) publisher_->publish(topics_.availability(address), "offline", true);
    available_[address] = false;
}

bool WatchPublishing::wants_discovery(uint8_t address) const {
    return options_.ha_discovery && !discovered_.count(address);
}

void WatchPublishing::discovery(uint8_t address, const std::optional<std::string>& user_name,
                                const std::optional<std::string>& device_name, const std::optional<std::string>& version) {
    HaDevice device;
    device.address = address;
    // An empty name counts as a missing one and falls through to the next choice.
    device.name = user_name && !user_name->empty()       ? *user_name
                  : device_name && !device_name->empty() ? *device_name
                                                         : "адрес " + std::to_string(address);
    device.version = version.value_or("");
    // Dereferences the discovery option, so call this only after wants_discovery() has returned
    // true.
    for (const RetainedConfig& config : discovery_configs(*options_.ha_discovery, topics_, device))
        publisher_->publish(config.topic, config.payload, true);
    discovered_[address] = true;
}

void WatchPublishing::publish_stats(uint8_t address, const std::string& json) {
    publisher_->publish(topics_.stats(address), json, false);
}
