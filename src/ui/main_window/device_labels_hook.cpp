// The user's names for the devices on the main window: they live in the
// settings holder; the caption shows the current device's.
#include "main_window/TFglav.h"
#include "settings_holder/TFMsetup.h"

namespace {
const QString kCaption = QStringLiteral("ТЕСТОВАЯ - проверка интерфейса  RS485 для щитовых приборов");
}

const DeviceLabels* TFglav::device_labels() const {
    return msetup_ ? &msetup_->settings_file().device_labels() : nullptr;
}

bool TFglav::save_device_label(uint8_t address, const std::string& label) {
    const bool saved = msetup_ && msetup_->save_device_label(address, label);
    show_title();
    return saved;
}

void TFglav::show_title() {
    const DeviceLabels* labels = device_labels();
    const std::string_view label = labels ? labels->label(settings_.sysnum) : std::string_view();
    setWindowTitle(label.empty() ? kCaption
                                 : QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())) +
                                       QStringLiteral(" — ") + kCaption);
}
