#include "settings/settings_path.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace {

constexpr std::string_view fallback_program_name = "torem";

std::string executable_path() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0) return std::string(fallback_program_name);
    std::string path(buffer, static_cast<std::size_t>(n));
    // What the kernel reports for a program whose file was replaced while it runs.
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return path;
}

std::string home_directory() {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] == '\0')
        return {};
    return found->pw_dir;
}

}  // namespace

std::string ini_file_name(std::string_view executable_path) {
    const auto slash = executable_path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? executable_path : executable_path.substr(slash + 1);
    // A leading dot marks a hidden file, not an extension.
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name) + ".ini";
}

std::string settings_file_path() {
    const std::string home = home_directory();
    const std::string name = ini_file_name(executable_path());
    return home.empty() ? name : home + "/.config/" + name;
}
