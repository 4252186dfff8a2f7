/*
 * Holds the settings file for the session and reports its failures. The constructor opens the file
 * through FormCreate, and the two save methods then pass their calls to file_ and return its
 * result. A failure on any of these paths goes through tell_cannot_write, which lets one message
 * through.
 */
#include "settings_holder/TFMsetup.h"

#include <cstring>

#include "main_window/TFglav.h"
#include "link/platform_services.h"

TFMsetup::TFMsetup(TFglav& glav, const QString& path, IMessageBox& messages)
    : QWidget(nullptr),
      file_(std::make_unique<SettingsFile>(path.toStdString(), glav.link_settings(), glav.device(), glav)),
      messages_(messages) {
    setObjectName(QStringLiteral("FMsetup"));
    setWindowTitle(QStringLiteral("для .INI"));
    FormCreate(glav);
}

TFMsetup::~TFMsetup() = default;

// glav.info is called from here, while the constructor is still running, so the main window must
// be able to take information lines before it creates this object.
void TFMsetup::FormCreate(TFglav& glav) {
    // Without a usable file the creation values stand.
    if (!file_->open_or_create()) tell_cannot_write();
    for (const std::string& notice : file_->device_label_notices()) glav.info(QString::fromStdString(notice));
}

bool TFMsetup::save_settings(bool full) {
    const bool saved = file_->save_settings(full);
    if (!saved) tell_cannot_write();
    return saved;
}

PortPaths TFMsetup::port_paths() const { return file_->port_paths(); }

bool TFMsetup::save_device_label(uint8_t address, const std::string& label) {
    const bool saved = file_->save_device_label(address, label);
    if (!saved) tell_cannot_write();
    return saved;
}

void TFMsetup::tell_cannot_write() {
    // told_ is set before the message is shown, so a save that fails while the box is open adds no
    // second one.
    if (told_) return;
    told_ = true;
    messages_.show_message("Файл настроек " + file_->path() + " недоступен: " + std::strerror(file_->last_error()) +
                           ". Настройки этого сеанса не сохранятся.");
}
