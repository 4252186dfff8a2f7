#include "settings/settings_path.h"

#include <cstdlib>
#include <filesystem>

namespace {
// As the window finds it: HOME, else the root.
std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return "/";
}

std::string config_directory() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    return home_directory() + "/.config";
}

// The base name with ".ini": appended to a name without an extension, in
// place of any other.
std::string settings_file_name(const std::string& executable_path) {
    const std::string name = std::filesystem::path(executable_path).filename().string();
    const std::size_t dot = name.rfind('.');
    return (dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name) + ".ini";
}
}  // namespace

std::string settings_file_path_for(const std::string& executable_path) {
    return config_directory() + "/" + settings_file_name(executable_path);
}

std::string own_settings_file_path() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return settings_file_path_for(error ? std::string("torem") : exe.string());
}
