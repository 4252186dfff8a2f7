#pragma once
#include <QPointer>
#include <QWidget>

#include "link/platform.h"

// The core's modal messages as real message boxes over the main window.
class QtMessageBox : public IMessageBox {
public:
    void set_parent(QWidget* parent) { parent_ = parent; }
    void show_message(const std::string& text) override;

private:
    QPointer<QWidget> parent_;
};
