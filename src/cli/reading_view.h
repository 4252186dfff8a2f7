#pragma once
#include <optional>
#include <string>

#include "protocol/device_state.h"
#include "session/device_view.h"

// What a verb keeps of a device's reads: the display's text (which the
// name and version reads overwrite in the device state), the name and the
// version.
struct ReadingView : IDeviceView {
    void display_read(const TDeviceState& dev) override { display = dev.text; }
    void name_read(const std::optional<std::string>& text) override { name = text; }
    void version_read(const std::optional<std::string>& text) override { version = text; }
    void full_query_ended(bool all) override { query_succeeded = all; }
    void address_read_failed() override { silent = true; }

    std::string display;
    std::optional<std::string> name, version;
    bool query_succeeded = false;
    bool silent = false;
};
