#pragma once
#include <QString>
#include <QWidget>
#include <memory>

#include "settings/settings_file.h"

class IMessageBox;
class TFglav;

// The settings holder: a window that is never shown (caption "для .INI").
// Creating it opens the settings file and loads it over the main window's
// creation values, or creates the file from them when there is none.
class TFMsetup : public QWidget {
    Q_OBJECT
public:
    TFMsetup(TFglav& glav, const QString& path, IMessageBox& messages);
    ~TFMsetup() override;

    // Writes the link part (full: everything); a failure is told once a run.
    bool save_settings(bool full);
    PortPaths port_paths() const;
    // Names a device in the file at once; a failure is told as a save's is.
    bool save_device_label(uint8_t address, const std::string& label);
    SettingsFile& settings_file() { return *file_; }

private:
    void FormCreate(TFglav& glav);
    void tell_cannot_write();

    std::unique_ptr<SettingsFile> file_;
    IMessageBox& messages_;
    bool told_ = false;
};
