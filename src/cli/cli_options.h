#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/broker_url.h"

// What a verb's command line asks for. Unset options take the settings
// file's values.
enum class Verb { read, scan, watch, set, serve };

struct CliOptions {
    Verb verb = Verb::read;
    bool help = false;
    std::optional<std::string> port;  // COM1, COM2, a device path or a gateway URL
    std::optional<uint32_t> speed;
    std::optional<uint8_t> parity;  // 0 none, 1 even, 2 odd
    std::optional<uint8_t> stopbit;
    std::vector<uint8_t> addresses;  // several only for watch
    std::string trace;
    bool json = false;
    bool csv = false;    // watch: the readings file's columns on stdout
    bool all = false;    // scan: every address at every speed
    std::optional<int32_t> period;  // watch, seconds
    std::optional<unsigned> count;  // watch, rounds
    std::optional<unsigned> stats_every;  // watch: the line's statistics every N rounds
    std::optional<uint8_t> resistance, brightness, mode, new_address;  // set
    std::string modbus_tcp = "127.0.0.1:1502";  // serve: [ADDR:]PORT
    bool read_only = false;                     // serve: writes refused
    std::vector<uint8_t> allow;                 // serve: the units served, empty = all
    // watch: publishing to an MQTT broker
    std::optional<BrokerAddress> mqtt;
    std::string mqtt_password_file, mqtt_ca, mqtt_client_id;
    std::optional<std::string> ha_discovery;  // the discovery prefix
};

// The verb a program argument names, if it is one.
std::optional<Verb> verb_named(const std::string& word);
const char* verb_name(Verb verb);

// Parses the words after the verb. On a bad command line returns nothing
// and sets error to one line saying what is wrong and what is allowed.
std::optional<CliOptions> parse_verb_options(Verb verb, const std::vector<std::string>& words, std::string& error);

// The usage of one verb (for VERB --help) and the list of verbs (for --help).
std::string verb_usage(Verb verb);
std::string verbs_summary();
