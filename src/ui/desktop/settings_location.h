#pragma once
#include <QString>

// Where the settings file lives: the per-user configuration directory
// (XDG_CONFIG_HOME, else ~/.config), named after the executable with ".ini".
QString settings_file_path();
// The executable's base name with ".ini"; ".ini" is appended to a name
// without an extension, any other extension is replaced.
QString settings_file_name(const QString& executable_path);
