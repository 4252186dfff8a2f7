/*
 * Builds the ordered list of paths where the help file may lie and picks the first that exists.
 * The search and the error message share help_file_places(), so the message names exactly the
 * paths tried.
 */
#include "help_window/help_file.h"

#include <QDir>
#include <QFileInfo>

QStringList installed_help_folders(const QString& program_dir) {
    // cleanPath() resolves the "..", so "/usr/bin" gives "/usr/share/torem" and the duplicate can
    // be recognised as equal text.
    QStringList folders{QDir::cleanPath(program_dir + QStringLiteral("/../share/torem")),
                        QStringLiteral(TOREM_INSTALLED_DATA_DIR), QStringLiteral("/usr/share/torem")};
    folders.removeDuplicates();
    return folders;
}

QStringList help_file_places(const QString& program_dir, const QStringList& data_folders) {
    const QString name = QString::fromLatin1(kHelpFileName);
    QStringList places{QDir(program_dir).filePath(name)};
    for (const QString& folder : data_folders) places << QDir(folder).filePath(name);
    places.removeDuplicates();
    return places;
}

QString find_help_file(const QString& program_dir, const QStringList& data_folders) {
    const QStringList places = help_file_places(program_dir, data_folders);
    for (const QString& path : places)
        if (QFileInfo(path).isFile()) return path;
    // Never empty, as the program folder's path is always added. The file may not exist here, so
    // callers still have to check.
    return places.first();
}

QString missing_help_file_text(const QString& program_dir, const QStringList& data_folders) {
    QStringList places;
    for (const QString& path : help_file_places(program_dir, data_folders)) places << QDir::toNativeSeparators(path);
    return QStringLiteral("Файл справки не найден: %1").arg(places.join(QStringLiteral(", ")));
}
