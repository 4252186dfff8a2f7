#pragma once
#include <string>

#include "device_config.h"

// Parses one --device value: comma-separated items KEY=VALUE or FLAG, for
// example "addr=5,baud=19200,stop=2,name=ТОРЕМ,exception=10:once".
// Starts from the default device; addr= is required. Returns an empty
// string, or what is wrong with the text.
std::string parse_device_items(const std::string& items_text, DeviceConfig& device);
