#include <QApplication>
#include <csignal>

#include "main_window/TFglav.h"
#include "cli/cli_main.h"
#include "command_line.h"
#include "desktop/termination_signals.h"
#include "program.h"

int main(int argc, char* argv[]) {
    // A trace or CSV pipe whose reader has gone fails its write with EPIPE,
    // which ends that output; the signal would end the program unsaved.
    std::signal(SIGPIPE, SIG_IGN);
    // The verbs run without any window system: no display, no D-Bus.
    if (const std::optional<int> status = run_command_line_verb(argc, argv)) return *status;
    if (const std::optional<int> status = answer_help_or_version(argc, argv)) return *status;
    if (const std::optional<int> status = answer_without_display(argc, argv)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torem"));
    FieldKit field_kit;  // before the windows, so that it outlives them
    if (const std::optional<int> status = field_kit.open_from_command_line(QApplication::arguments())) return *status;
    Program program;
    field_kit.attach(program.glav());
    QObject::connect(&program.glav(), &TFglav::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    // A terminated or hung-up tool closes as "выход" does.
    TerminationSignals termination(program.glav(), [&program] { program.prepare_closing_on_signal(); },
                                   &program.stop_signal());
    program.show();
    return app.exec();
}
