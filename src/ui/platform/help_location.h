#pragma once
#include <QString>

// The folder that holds the help file: beside the executable, else the
// installed data folder (<prefix>/share/torem next to the executable's
// <prefix>/bin, then the system's data folders). When none holds it, the
// executable's folder, so that the message names the place beside it.
QString help_folder(const QString& program_dir, const QString& file_name);
