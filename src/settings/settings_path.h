#pragma once
#include <string>
#include <string_view>

// Where the settings file lives: named after the program's executable, with
// its extension replaced by ".ini" (appended when it has none), in the
// directory this system keeps per-user program settings in, ~/.config.

// "/usr/bin/torem" -> "torem.ini"; "/opt/tool.exe" -> "tool.ini".
std::string ini_file_name(std::string_view executable_path);

// ~/.config/<ini_file_name of the running executable>. The home directory
// comes from the user database, not the environment; without one the file
// goes to the current directory.
std::string settings_file_path();
