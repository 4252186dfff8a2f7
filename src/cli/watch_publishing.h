#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "mqtt/line_topics.h"
#include "mqtt/mqtt_publisher.h"

// What torem watch --mqtt publishes of its line: each reading to the
// device's state topic, the device's availability when it changes, the
// line's status through the client, and Home Assistant's discovery configs
// once per device. Every call only queues: the line's pacing never waits
// for the broker.
class WatchPublishing {
public:
    // line_name: the port as the command line or the settings file names it.
    WatchPublishing(const CliOptions& options, const std::string& line_name);
    ~WatchPublishing();

    // Reads the password, connects (waiting briefly for the first outcome).
    // False with error when the password file cannot be read or TLS cannot
    // be set up; refused() tells a broker that refused the credentials.
    bool start(std::string& error);
    bool refused() const { return publisher_ && publisher_->refused(); }

    // A reading as the JSON object of the watch; the device is available.
    void reading(uint8_t address, const std::string& json);
    // The device did not answer or its reply failed: unavailable.
    void failure(uint8_t address);
    // Whether the device's discovery configs are still to be published
    // (only with --ha-discovery).
    bool wants_discovery(uint8_t address) const;
    // The device's discovery configs. name: the user's name for the device
    // when there is one; else the device's own name, else "адрес N".
    void discovery(uint8_t address, const std::optional<std::string>& user_name,
                   const std::optional<std::string>& device_name, const std::optional<std::string>& version);
    // A device's line statistics (a JSON object) to <prefix>/<line>/<address>/stats.
    void publish_stats(uint8_t address, const std::string& json);

    const LineTopics& topics() const { return topics_; }

private:
    const CliOptions& options_;
    LineTopics topics_;
    std::unique_ptr<MqttPublisher> publisher_;
    std::map<uint8_t, bool> available_;
    std::map<uint8_t, bool> discovered_;
};

// The password: the first line of --mqtt-password-file, else the value of
// TOREM_MQTT_PASSWORD (environment_value, null when unset), else none.
// False with error when the file cannot be read.
bool mqtt_password(const CliOptions& options, const char* environment_value, std::optional<std::string>& password,
                   std::string& error);
