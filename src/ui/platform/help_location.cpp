/*
 * Tests each candidate folder for the file itself, so a folder without it is passed over.
 */
#include "platform/help_location.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString help_folder(const QString& program_dir, const QString& file_name) {
    const QDir beside(program_dir);
    if (QFileInfo::exists(beside.filePath(file_name))) return program_dir;
    const QString installed = QDir::cleanPath(beside.filePath(QStringLiteral("../share/torem")));
    if (QFileInfo::exists(QDir(installed).filePath(file_name))) return installed;
    const QString found =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("torem/") + file_name);
    // locate gives the path of the file, while the caller expects its folder.
    if (!found.isEmpty()) return QFileInfo(found).absolutePath();
    return program_dir;
}
