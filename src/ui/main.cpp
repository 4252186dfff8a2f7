#include <QApplication>

#include "U_main/TFglav.h"
#include "platform/termination_signals.h"
#include "program.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torem"));
    Program program;
    QObject::connect(&program.glav(), &TFglav::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    // A terminated or hung-up tool closes as "выход" does.
    TerminationSignals termination(program.glav());
    program.show();
    return app.exec();
}
