#pragma once
#include <QPointer>
#include <QWidget>

#include "link/platform_services.h"

// The core's modal messages as real message boxes over the main window;
// once the program is closing on a signal, lines on stderr, since nobody
// is there to answer a box.
class QtMessageBox : public IMessageBox {
public:
    void set_parent(QWidget* parent) { parent_ = parent; }
    void show_message(const std::string& text) override;
    void report_on_stderr() { on_stderr_ = true; }

private:
    QPointer<QWidget> parent_;
    bool on_stderr_ = false;
};
