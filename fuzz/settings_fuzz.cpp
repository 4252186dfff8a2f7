// The settings file reader: any bytes as torem.ini, loaded as at start-up and
// the port names taken. (Saving is left out: its flush to disk would hold the
// fuzzer to a hundred inputs a second.)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/settings_file.h"

namespace {

// One private folder for the run, removed at exit.
struct ScratchFile {
    std::string dir;
    std::string path;
    ScratchFile() {
        char name[] = "/tmp/torem-fuzz-settings.XXXXXX";
        dir = mkdtemp(name) ? name : "/tmp";
        path = dir + "/torem.ini";
    }
    ~ScratchFile() {
        std::filesystem::remove_all(dir == "/tmp" ? path : dir);
    }
};

const std::string& file_path() {
    static const ScratchFile scratch;
    return scratch.path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = file_path();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    TLinkSettings link;
    TDeviceState dev;
    NoLinkSelections selections;
    SettingsFile file(path, link, dev, selections);
    if (file.open_or_create()) {
        file.load_settings();
        (void)file.port_paths();
    }
    return 0;
}
