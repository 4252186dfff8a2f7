#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/mbap_frame.h"

// Which requests `torem serve` answers itself, without the line.
struct ServePolicy {
    bool read_only = false;
    std::vector<uint8_t> allowed;  // empty: every device address

    // The exception code that refuses the request, or nothing when it goes
    // to the line.
    std::optional<uint8_t> refusal(const MbapRequest& request) const;
};
