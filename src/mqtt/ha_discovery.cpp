/*
 * Builds the JSON messages from which Home Assistant creates a device's entities by itself. A
 * fixed table describes the entities, and for each row one topic and one payload are made from the
 * same device id, so the two agree. Nothing is sent here: the caller gets the list and publishes
 * it.
 */
#include "mqtt/ha_discovery.h"

#include "codec/json_text.h"

namespace {
// One row of the table. A new row needs a value_template that matches the JSON published on the
// state topic.
struct Entity {
    const char* component;  // sensor, binary_sensor
    const char* key;        // object id suffix
    const char* caption;
    const char* value_template;
    const char* unit;       // sensors only; empty: none
};

// `keys` is also a method name in the template language: indexing reaches the field.
constexpr Entity kEntities[] = {
    {"sensor", "percent", "процент", "{{ value_json.percent }}", "%"},
    {"sensor", "value", "сопротивление", "{{ value_json.value }}", "Ω"},
    {"sensor", "step", "ступень", "{{ value_json.step }}", ""},
    {"sensor", "pulses", "импульсы", "{{ value_json.pulses }}", ""},
    {"binary_sensor", "K1", "ключ K1", "{{ value_json['keys']['K1'] }}", ""},
    {"binary_sensor", "K2", "ключ K2", "{{ value_json['keys']['K2'] }}", ""},
};

// Letters, digits and '_' only: Home Assistant's object ids and unique ids.
std::string id_part(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ? c : '_';
    return out;
}

// Only the key is quoted here. The value must already be JSON, so plain text goes through
// json_text() first.
std::string member(const char* key, const std::string& json) { return json_text(key) + ":" + json; }

std::string entity_config(const Entity& e, const LineTopics& topics, const HaDevice& device, const std::string& device_id) {
    const std::string object_id = device_id + "_" + e.key;
    // The identifiers are the same for all rows of a device, which is how Home Assistant groups
    // the entities under one device.
    std::string device_json = "{" + member("identifiers", "[" + json_text(device_id) + "]") + "," +
                              member("name", json_text(device.name)) + "," + member("model", json_text("ТОРЕМ"));
    if (!device.version.empty()) device_json += "," + member("sw_version", json_text(device.version));
    device_json += "}";
    std::string json = "{" + member("name", json_text(e.caption)) + "," + member("unique_id", json_text(object_id)) +
                       "," + member("object_id", json_text(object_id)) + "," +
                       member("state_topic", json_text(topics.state(device.address))) + "," +
                       member("value_template", json_text(e.value_template)) + ",";
    if (std::string(e.component) == "sensor") {
        if (*e.unit) json += member("unit_of_measurement", json_text(e.unit)) + ",";
        // This state class makes Home Assistant keep long-term statistics of the sensor.
        json += member("state_class", json_text("measurement")) + ",";
    } else {
        // A binary sensor expects "ON" and "OFF" unless told otherwise, while the template here
        // renders the key's state as 1 or 0.
        json += member("payload_on", json_text("1")) + "," + member("payload_off", json_text("0")) + ",";
    }
    // No availability payloads are named, so Home Assistant's defaults "online" and "offline"
    // apply, and both topics must carry these words. Mode "all" needs both online; the default
    // mode would follow whichever topic spoke last.
    json += member("availability", "[{" + member("topic", json_text(topics.status())) + "},{" +
                                       member("topic", json_text(topics.availability(device.address))) + "}]") +
            "," + member("availability_mode", json_text("all")) + "," + member("device", device_json) + "}";
    return json;
}
}  // namespace


std::vector<RetainedConfig> discovery_configs(const std::string& ha_prefix, const LineTopics& topics,
                                              const HaDevice& device) {
    // Prefix, line and address together tell devices apart. "torem", "ttyUSB0" and 5 give
    // "torem_ttyUSB0_5", and the percent sensor's topic ends in
    // "/sensor/torem_ttyUSB0_5_percent/config".
    const std::string device_id = id_part(topics.prefix + "_" + topics.line + "_" + std::to_string(device.address));
    std::vector<RetainedConfig> configs;
    for (const Entity& e : kEntities)
        configs.push_back({ha_prefix + "/" + e.component + "/" + device_id + "_" + e.key + "/config",
                           entity_config(e, topics, device, device_id)});
    return configs;
}
