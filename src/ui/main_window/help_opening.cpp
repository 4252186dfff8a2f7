/*
 * Keeps the help path in help_file_, written by reset and N_spravkaClick alone; open_help looks a
 * relative one up on each call without storing the result.
 */
#include "main_window/help_opening.h"

#include <QDir>
#include <QFileInfo>

#include "help_window/help_file.h"
#include "link/platform_services.h"
#include "desktop/help_viewer.h"

void HelpOpening::reset() { help_file_ = QString::fromLatin1(kHelpFileName); }

void HelpOpening::N_spravkaClick() {
    help_file_ = find_help_file(program_dir_, data_folders_);
    open_help(0);
}

void HelpOpening::open_help(int context) {
    // The bare name, before the menu has been used, is looked for as the menu does.
    const QString path = QFileInfo(help_file_).isAbsolute() ? help_file_ : find_help_file(program_dir_, data_folders_);
    // Tested each time, since a path stored earlier may have vanished by now.
    if (!QFileInfo::exists(path)) {
        messages_.show_message(missing_help_file_text(program_dir_, data_folders_).toStdString());
        return;
    }
    if (!viewer_.open(path, context))
        messages_.show_message(
            QStringLiteral("Не удалось открыть файл справки: %1").arg(QDir::toNativeSeparators(path)).toStdString());
}
