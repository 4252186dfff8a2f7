/*
 * Looks for the help file beside the program, then in the data folders in their order.
 */
#include "U_help/help_file.h"

#include <QDir>
#include <QFileInfo>

QStringList installed_help_folders(const QString& program_dir) {
    // For /usr/bin this folds to /usr/share/torem, a repeat of the last entry that
    // removeDuplicates() drops.
    QStringList folders{QDir::cleanPath(program_dir + QStringLiteral("/../share/torem")),
                        QStringLiteral(TOREM_INSTALLED_DATA_DIR), QStringLiteral("/usr/share/torem")};
    folders.removeDuplicates();
    return folders;
}

QString find_help_file(const QString& program_dir, const QStringList& data_folders) {
    const QString name = QString::fromLatin1(kHelpFileName);
    const QString beside = QDir(program_dir).filePath(name);
    if (QFileInfo(beside).isFile()) return beside;
    for (const QString& folder : data_folders) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile()) return path;
    }
    // With nothing found, the caller still gets a path to name.
    return beside;
}
