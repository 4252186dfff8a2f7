/*
 * Shows the core's text in an application-modal box and returns once the user has closed it.
 */
#include "platform/qt_message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

void QtMessageBox::show_message(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), QString::fromStdString(text),
                    QMessageBox::Ok, parent_.data());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
