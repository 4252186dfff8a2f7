/*
 * Fills a SimOptions from the argument words in one pass from left to right and gives back the
 * first error as text. Each --device value becomes a DeviceConfig of its own. Only after the last
 * word are the required parts checked and the finished device list compared pair by pair.
 */
#include "sim_options.h"

#include "device_items.h"
#include "protocol/register_map.h"
#include "register_fields.h"

namespace {

// Two devices that would both answer one request at start are a set-up
// mistake; the line stays as configured otherwise.
std::string find_twins(const std::vector<DeviceConfig>& devices) {
    for (size_t i = 0; i < devices.size(); ++i)
        for (size_t k = i + 1; k < devices.size(); ++k) {
            const auto& a = devices[i].holding;
            const auto& b = devices[k].holding;
            // Only odd against not odd counts: registers holding 0 and 1 here make twins if the
            // other three match, while 1 and 2 do not.
            const bool a_odd = a.at(reg::parity) == 2;
            const bool b_odd = b.at(reg::parity) == 2;
            if (a.at(reg::address) == b.at(reg::address) && a.at(reg::speed) == b.at(reg::speed) &&
                a.at(reg::stopbit) == b.at(reg::stopbit) && a_odd == b_odd)
                return "devices " + std::to_string(i + 1) + " and " + std::to_string(k + 1) +
                       " would answer the same requests (same addr, baud, stop and odd/not odd parity)";
        }
    return {};
}

}  // namespace

std::string parse_options(const std::vector<std::string>& args, SimOptions& options) {
    // Starts from the defaults, so nothing the caller's struct held before survives, even when
    // parsing fails.
    options = SimOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Returns ahead of the checks for --link and --device, so --help works alone; the
            // words after it are not read.
            options.help = true;
            return {};
        }
        if (arg == "--request-wire") {
            options.request_wire = true;
            continue;
        }
        if (arg == "--echo") {
            options.echo = true;
            continue;
        }
        const bool takes_value = arg == "--link" || arg == "--log" || arg == "--device" || arg == "--turnaround";
        // This test leaves --device as the only name that can reach the last else below.
        if (!takes_value) return "unknown option " + arg + " (see --help)";
        if (i + 1 >= args.size()) return arg + " needs a value";
        const std::string& value = args[++i];
        if (arg == "--link") {
            options.link_path = value;
        } else if (arg == "--log") {
            options.log_path = value;
        } else if (arg == "--turnaround") {
            if (!parse_real(value, options.turnaround_ms) || options.turnaround_ms < 0 || options.turnaround_ms > 10000)
                return "--turnaround needs milliseconds 0..10000";
        } else {
            DeviceConfig device;
            const auto err = parse_device_items(value, device);
            if (!err.empty()) return "--device " + value + ": " + err;
            options.devices.push_back(std::move(device));
        }
    }
    if (options.link_path.empty()) return "--link PATH is required";
    if (options.devices.empty()) return "at least one --device is required";
    return find_twins(options.devices);
}
