/*
 * exec() holds the caller until the box closes; the stderr path returns at once.
 */
#include "desktop/qt_message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>

void QtMessageBox::show_message(const std::string& text) {
    if (on_stderr_) {
        std::fprintf(stderr, "torem: %s\n", text.c_str());
        return;
    }
    // parent_ reads as null once the parent widget is destroyed.
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), QString::fromStdString(text),
                    QMessageBox::Ok, parent_.data());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
