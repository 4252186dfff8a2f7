#pragma once
#include <QString>
#include <QStringList>

// The help file's name, the same beside the executable and when installed.
inline constexpr const char* kHelpFileName = "torem.hlp";

// The folders of an installed program where its help file lies besides the
// executable's own folder: share/torem next to the program's bin folder, the
// data folder the build was configured for, and /usr/share/torem.
QStringList installed_help_folders(const QString& program_dir);

// Every path the help file is looked for at, in the order of the search:
// beside the executable, then in each data folder.
QStringList help_file_places(const QString& program_dir, const QStringList& data_folders);

// The help file: beside the executable if it is there, else in the first
// data folder that holds it; the path beside the executable when none does.
QString find_help_file(const QString& program_dir, const QStringList& data_folders);

// The message for a help file found nowhere: it names every place looked at.
QString missing_help_file_text(const QString& program_dir, const QStringList& data_folders);
