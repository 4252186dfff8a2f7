#include <QApplication>

#include "U_main/TFglav.h"
#include "program.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torem"));
    Program program;
    QObject::connect(&program.glav(), &TFglav::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    program.show();
    return app.exec();
}
