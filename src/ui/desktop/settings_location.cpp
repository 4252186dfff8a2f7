/*
 * The path follows the running executable's name, without its last extension.
 */
#include "desktop/settings_location.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

QString settings_file_name(const QString& executable_path) {
    const QFileInfo info(executable_path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts, and not a leading one: "a.b.exe" gives "a.b.ini", ".app" gives
    // ".app.ini".
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".ini");
}

QString settings_file_path() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return dir + QLatin1Char('/') + settings_file_name(QCoreApplication::applicationFilePath());
}
