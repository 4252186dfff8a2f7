#pragma once
#include <QString>
#include <QStringList>

class IHelpViewer;
class IMessageBox;

// Opens the help file at a context: the menu looks the file up afresh, F1
// uses what the menu found (or looks it up as the menu does); a file that is
// missing or does not open is said in a message box.
class HelpOpening {
public:
    HelpOpening(IHelpViewer& viewer, IMessageBox& messages, QString program_dir, QStringList data_folders)
        : viewer_(viewer), messages_(messages), program_dir_(std::move(program_dir)),
          data_folders_(std::move(data_folders)) {}

    // The bare file name, as the window starts with it.
    void reset();
    void N_spravkaClick();
    void open_help(int context);
    const QString& help_file() const { return help_file_; }

private:
    IHelpViewer& viewer_;
    IMessageBox& messages_;
    const QString program_dir_;
    const QStringList data_folders_;
    QString help_file_;
};
