/*
 * Handles the command line in stages and connects the trace and CSV files to the main window. The
 * functions that return an optional status share one rule: a value means end the program with it,
 * nullopt means carry on. Help, version and a missing display are answered from the raw argc and
 * argv, with no graphical application needed. FieldKit then opens the requested files in
 * open_from_command_line, and attach, which has to follow it, connects those that are open.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main_window/TFglav.h"
#include "cli/cli_options.h"
#include "desktop/settings_location.h"
#include "settings/settings_file.h"

#ifndef TOREM_VERSION
// Has to be a quoted literal, because QStringLiteral is applied to it below.
#define TOREM_VERSION "0"
#endif

namespace {
constexpr int kBadCommandLine = 2;

// Each parse makes its own set, and set_up registers it, so the early checks and the full parse
// accept the same options.
struct Options {
    QCommandLineOption trace{QStringList{QStringLiteral("trace")},
                             QStringLiteral("Дописывать в ФАЙЛ каждый запрос и ответ (или его отсутствие): время, "
                                            "порт, скорость, байты в hex, итог проверки ответа."),
                             QStringLiteral("ФАЙЛ")};
    QCommandLineOption csv{QStringList{QStringLiteral("csv")},
                           QStringLiteral("Дописывать в ФАЙЛ строку показаний после каждого успешного полного "
                                          "запроса (CSV, десятичная точка)."),
                           QStringLiteral("ФАЙЛ")};
};

void set_up(QCommandLineParser& parser, const Options& options) {
    parser.setApplicationDescription(
        QStringLiteral("Сервисная программа для щитового ступенчатого указателя ТОРЕМ (Modbus RTU, RS-485)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.trace);
    parser.addOption(options.csv);
}


PortPaths current_port_paths(const QString& settings_path) {
    // Checked first because open_or_create would otherwise create the file, and asking for help
    // must not leave one behind.
    if (!QFileInfo::exists(settings_path)) return {};
    // Throwaway objects that SettingsFile needs to load into; only the port paths leave this
    // function.
    TLinkSettings link;
    TDeviceState dev;
    NoLinkSelections selections;
    SettingsFile file(settings_path.toStdString(), link, dev, selections);
    if (!file.open_or_create()) return {};  // an existing file is only read
    return file.port_paths();
}

// Converts to the local 8-bit encoding, since the messages are Russian and stderr takes bytes.
void print_error(const QString& text) {
    std::fprintf(stderr, "torem: %s\n", text.toLocal8Bit().constData());
}

// An unknown option, a missing value or a stray argument: the reason is on
// stderr and the program ends with the returned status.
std::optional<int> reject_bad_arguments(QCommandLineParser& parser, const QStringList& arguments) {
    if (!parser.parse(arguments)) {
        print_error(parser.errorText());
        return kBadCommandLine;
    }
    // The program takes options alone, so any bare word is an error; the message lists them all.
    if (!parser.positionalArguments().isEmpty()) {
        print_error(QStringLiteral("лишние аргументы: %1").arg(parser.positionalArguments().join(QLatin1Char(' '))));
        return kBadCommandLine;
    }
    return std::nullopt;
}

// A variable that is set but empty counts as not set.
bool set_in_environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// A display named in the environment, or a platform or display chosen by
// the window system's own options.
bool display_chosen(int argc, char* argv[]) {
    if (set_in_environment("DISPLAY") || set_in_environment("WAYLAND_DISPLAY") || set_in_environment("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-platform", "--platform", "-display", "--display"})
            if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

// Serves the checks that run before an application object exists to supply the arguments.
QStringList arguments_of(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
}  // namespace

QString help_epilogue() {
    const QString settings = settings_file_path();
    const PortPaths ports = current_port_paths(settings);
    // All three values go into one arg call, so a path that itself contains %2 is not expanded
    // again.
    return QStringLiteral("\n") + QString::fromStdString(verbs_summary()) +
           QStringLiteral(
               "\nФайл настроек: %1\n"
               "Порты: \"COM1\" = %2, \"COM2\" = %3\n"
               "  (раздел [порты] файла настроек, ключи COM1 и COM2; без них /dev/ttyUSB0 и /dev/ttyUSB1;\n"
               "  постоянное имя адаптера ищите в /dev/serial/by-id/;\n"
               "  линия за сетевым шлюзом: rfc2217://УЗЕЛ:ПОРТ или socket://УЗЕЛ:ПОРТ, например ser2net;\n"
               "  соединение без шифрования и пароля: только в доверенной сети или через ssh -L)\n")
        .arg(settings, QString::fromStdString(ports.com1), QString::fromStdString(ports.com2));
}

// Parses before creating any application object, so an ordinary start returns nullopt and leaves
// that to the caller.
std::optional<int> answer_help_or_version(int argc, char* argv[]) {
    const QStringList arguments = arguments_of(argc, argv);
    Options options;
    QCommandLineParser parser;
    set_up(parser, options);
    parser.parse(arguments);  // errors wait for the full parse after the window system's options are gone
    const bool help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    const bool version = parser.isSet(QStringLiteral("version"));
    if (!help && !version) return std::nullopt;

    // The help text takes the program's name from an application object; the core one is enough
    // and needs no display.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("torem"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOREM_VERSION));
    // Version wins when both options are given.
    if (version) {
        std::printf("torem %s\n", TOREM_VERSION);
    } else {
        const QString text = parser.helpText() + help_epilogue();
        std::fputs(text.toLocal8Bit().constData(), stdout);
    }
    return 0;
}

// With no display chosen the outcome is always a status, never nullopt. Bad arguments are reported
// first, so a mistyped option is named instead of the missing display.
std::optional<int> answer_without_display(int argc, char* argv[]) {
    if (display_chosen(argc, argv)) return std::nullopt;
    Options options;
    QCommandLineParser parser;
    set_up(parser, options);
    if (const std::optional<int> status = reject_bad_arguments(parser, arguments_of(argc, argv))) return status;
    print_error(QStringLiteral("нет дисплея (DISPLAY и WAYLAND_DISPLAY не заданы): запустите программу в графическом "
                               "сеансе, через ssh -X или под xvfb-run"));
    return kBadCommandLine;
}

// Opens the files named by the options; without them it opens nothing and returns nullopt.
std::optional<int> FieldKit::open_from_command_line(const QStringList& arguments) {
    QCoreApplication::setApplicationVersion(QStringLiteral(TOREM_VERSION));
    Options options;
    QCommandLineParser parser;
    set_up(parser, options);
    if (const std::optional<int> status = reject_bad_arguments(parser, arguments)) return status;
    if (parser.isSet(options.trace)) {
        // An empty error text means the file was opened. The name is encoded as the file system
        // expects, because the trace takes a byte string.
        const std::string error = trace_.open(QFile::encodeName(parser.value(options.trace)).toStdString());
        if (!error.empty()) {
            print_error(QStringLiteral("файл трассировки не открывается: %1").arg(QString::fromLocal8Bit(error.c_str())));
            return kBadCommandLine;
        }
    }
    if (parser.isSet(options.csv)) {
        const QString error = csv_.open(parser.value(options.csv));
        if (!error.isEmpty()) {
            print_error(QStringLiteral("файл показаний не открывается: %1").arg(error));
            return kBadCommandLine;
        }
    }
    return std::nullopt;
}

// Wires only files that are already open. The callbacks keep references to glav and this object,
// so both must live as long as the callbacks can run.
void FieldKit::attach(TFglav& glav) {
    // A failed write shows where the user looks: the information list and stderr.
    const auto report = [&glav](const std::string& text) {
        const QString line = QString::fromStdString(text);
        print_error(line);
        glav.info(line);
    };
    // Must come before any exchange is traced, or an early write failure would have nowhere to
    // report.
    trace_.set_failure_report(report);
    csv_.set_failure_report(report);
    if (trace_.is_open()) {
        glav.link().set_observer(&trace_);
        trace_.set_health(&glav.core().health);
        // The trace outlives the window: its end lines are written while the counters live.
        QObject::connect(&glav, &TFglav::closed, [this] { trace_.finish(); });
        // Covers a program that quits without the window's closed signal. Both signals can come in
        // one run, so finish() has to stand a second call.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { trace_.finish(); });
    }
    // The row is written from the window's current device state, after a full query in which no
    // group failed.
    if (csv_.is_open())
        glav.set_full_query_listener([this, &glav] { csv_.append(glav.device(), glav.link_settings().sysnum); });
}
