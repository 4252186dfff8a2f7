// The pictures of the manual, taken from the program itself: its real windows
// on Qt's offscreen platform, talking to an emulated device (torem-sim), so
// that the manual always shows the windows as this build draws them.
//
//   torem-help-pictures SIM_PROGRAM OUTPUT_FOLDER
//
// Writes one PNG file per picture into OUTPUT_FOLDER: the main window with
// each of its pages (TabSheet1..3, as far as the window has them), the
// display group, the polling-type group, the search-wait window and the
// about box. Any picture it cannot take ends it with a non-zero status.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "U_about/TFabout.h"
#include "U_main/TFglav.h"
#include "U_message/TFmsg.h"
#include "program.h"

namespace {

// Message boxes would wait for a click; the pictures need none of them.
class NoMessages : public IMessageBox {
public:
    void show_message(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
};

class NoHelp : public IHelpViewer {
public:
    bool open(const QString&, int) override { return true; }
};

bool wait_until(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets the event loop run for a while: page handlers, repaints.
void settle(int ms) { wait_until([] { return false; }, ms); }

bool save(QWidget* widget, const QDir& out, const QString& name) {
    if (!widget) {
        std::fprintf(stderr, "no window or control for %s\n", qPrintable(name));
        return false;
    }
    const QString path = out.filePath(name);
    if (!widget->grab().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

class Sim {
public:
    Sim(const QString& program, const QString& folder) : line_(QDir(folder).filePath(QStringLiteral("line"))) {
        process_.setProgram(program);
        process_.setArguments({QStringLiteral("--link"), line_, QStringLiteral("--log"),
                               QDir(folder).filePath(QStringLiteral("sim.log")), QStringLiteral("--device"),
                               QStringLiteral("addr=5,baud=9600,name=ТОРЕМ,version=V1.02")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    ~Sim() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
    }
    bool ready() {
        return wait_until(
            [this] {
                output_ += process_.readAllStandardOutput();
                return output_.contains("ready") || process_.state() == QProcess::NotRunning;
            },
            10000) &&
               output_.contains("ready");
    }
    std::string line() const { return line_.toStdString(); }

private:
    QString line_;
    QProcess process_;
    QByteArray output_;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIM_PROGRAM OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(out.path())) return 1;

    QTemporaryDir work;
    if (!work.isValid()) return 1;
    Sim sim(QString::fromLocal8Bit(argv[1]), work.path());
    if (!sim.ready()) {
        std::fprintf(stderr, "torem-sim did not start\n");
        return 1;
    }

    NoMessages messages;
    NoHelp help;
    ProgramOptions options;
    options.messages = &messages;
    options.help = &help;
    options.port_paths = PortPaths{sim.line(), "/nonexistent/torem-com2"};
    options.settings_path = QDir(work.path()).filePath(QStringLiteral("torem.ini"));
    options.program_dir = work.path();
    options.help_data_folders = QStringList{};
    Program program(options);
    TFglav& glav = program.glav();
    glav.resize(1000, 640);
    program.show();
    if (!wait_until([&] { return glav.activation_count() >= 1; }, 15000)) {
        std::fprintf(stderr, "the main window was not activated\n");
        return 1;
    }
    settle(200);

    bool ok = save(glav.findChild<QWidget*>(QStringLiteral("GB_CI")), out, QStringLiteral("display.png")) &&
              save(glav.findChild<QWidget*>(QStringLiteral("RGtyp_opros")), out, QStringLiteral("polling.png"));
    for (const char* name : {"TabSheet1", "TabSheet2", "TabSheet3"}) {
        QWidget* page = glav.PageControl1->findChild<QWidget*>(QString::fromLatin1(name));
        if (!page) continue;  // a page this build does not have
        glav.PageControl1->setCurrentWidget(page);
        settle(300);
        ok = save(&glav, out, QStringLiteral("page-%1.png").arg(QString::fromLatin1(name))) && ok;
    }
    glav.PageControl1->setCurrentIndex(0);
    settle(100);
    program.msg().adjustSize();
    ok = save(&program.msg(), out, QStringLiteral("wait.png")) && ok;
    program.about().adjustSize();
    ok = save(&program.about(), out, QStringLiteral("about.png")) && ok;
    return ok ? 0 : 1;
}
