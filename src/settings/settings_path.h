#pragma once
#include <string>

// Where the settings file lives, without a window system: the per-user
// configuration directory (XDG_CONFIG_HOME when it is an absolute path,
// else ~/.config), named after the executable with ".ini".
std::string settings_file_path_for(const std::string& executable_path);
// The running program's own settings file.
std::string own_settings_file_path();
