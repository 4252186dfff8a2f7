// The pictures of the manual, taken from the program itself: its real windows
// on Qt's offscreen platform, talking to an emulated device (torem-sim), so
// that the manual always shows the windows as this build draws them.
//
//   torem-help-pictures SIM_PROGRAM OUTPUT_FOLDER
//
// Writes one PNG file per picture into OUTPUT_FOLDER: the main window with
// each of its pages (TabSheet1..3, as far as the window has them), the
// display group, the polling-type group, the search-wait window, the about
// box and the trend window. Any picture it cannot take ends it with a non-zero status.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <array>
#include <cstdio>
#include <memory>

#include "about_box/TFabout.h"
#include "main_window/TFglav.h"
#include "wait_window/TFmsg.h"
#include "widgets/radio_group.h"
#include "pages/readings_page.h"
#include "program.h"
#include "trend/trend_hook.h"
#include "trend/trend_view.h"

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
    Sim(const QString& program, const QString& folder, const QString& readings = {})
        : line_(QDir(folder).filePath(QStringLiteral("line"))) {
        process_.setProgram(program);
        process_.setArguments({QStringLiteral("--link"), line_, QStringLiteral("--log"),
                               QDir(folder).filePath(QStringLiteral("sim.log")), QStringLiteral("--device"),
                               QStringLiteral("addr=5,baud=9600,name=ТОРЕМ,version=V1.02") + readings});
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

// Opens the port again and polls until the trend holds `points` more
// points. A busy machine may need more than one try.
bool poll_points(TFglav& glav, const TrendView& trend, std::size_t points) {
    const std::size_t target = trend.history().size() + points;
    for (int attempt = 0; attempt < 3; ++attempt) {
        glav.Binitport->click();
        glav.TabSheet1->RGtyp_opros->item(0)->click();
        if (!glav.ToolButton1->isChecked()) glav.ToolButton1->trigger();
        if (wait_until([&] { return trend.history().size() >= target; }, 30000)) return true;
        for (int i = std::max(0, glav.ListBox1->count() - 3); i < glav.ListBox1->count(); ++i)
            std::fprintf(stderr, "trend: %s\n", qPrintable(glav.ListBox1->item(i)->text()));
    }
    return false;
}

// A minute of the trend: the device reads 10 %, falls silent (polling
// ends), answers again with 50 %, falls silent again and reads 90 %. The
// seconds of polling and of the trend's clock are shortened alike.
bool grab_trend(Program& program, std::unique_ptr<Sim>& sim, const QString& sim_program, const QString& folder,
                const QDir& out) {
    TFglav& glav = program.glav();
    TrendView& trend = program.trend().view();
    int64_t clock = QDateTime::currentMSecsSinceEpoch();
    trend.set_clock([&clock] { return clock += 1000; });
    glav.set_polling_second_ms(10);
    glav.CBtime_opros->setCurrentIndex(0);
    emit glav.CBtime_opros->activated(0);
    trend.CBspan->setCurrentIndex(0);
    trend.resize(760, 420);
    program.trend().open();
    const std::array<QString, 3> readings = {QStringLiteral(",izmproc=10.0,izmznach=30.5,step=1"),
                                             QStringLiteral(",izmproc=50.0,izmznach=150.5,step=3"),
                                             QStringLiteral(",izmproc=90.0,izmznach=270.5,step=5")};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        if (i > 0) {
            sim.reset();
            if (!wait_until([&] { return !glav.periodic_mode(); }, 90000)) {
                std::fprintf(stderr, "trend: polling went on without the device\n");
                return false;
            }
        }
        sim = std::make_unique<Sim>(sim_program, folder, readings[i]);
        if (!sim->ready()) {
            std::fprintf(stderr, "trend: torem-sim did not start again\n");
            return false;
        }
        if (!poll_points(glav, trend, 16)) {
            std::fprintf(stderr, "trend: polling gave %zu points\n", trend.history().size());
            return false;
        }
    }
    glav.ToolButton1->trigger();
    settle(200);
    trend.place_cursor(trend.shown_end_ms() - 25000);
    settle(100);
    return save(&trend, out, QStringLiteral("trend.png"));
}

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
    const QString sim_program = QString::fromLocal8Bit(argv[1]);
    auto sim = std::make_unique<Sim>(sim_program, work.path());
    if (!sim->ready()) {
        std::fprintf(stderr, "torem-sim did not start\n");
        return 1;
    }

    NoMessages messages;
    NoHelp help;
    ProgramOptions options;
    options.messages = &messages;
    options.help = &help;
    options.port_paths = PortPaths{sim->line(), "/nonexistent/torem-com2"};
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
    ok = grab_trend(program, sim, sim_program, work.path(), out) && ok;
    return ok ? 0 : 1;
}
