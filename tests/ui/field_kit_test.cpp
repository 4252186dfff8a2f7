// The field kit: --help and --version, the trace of the line (--trace) and
// the readings file (--csv), with the real program against torem-sim.
#include <sys/stat.h>

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "main_window/TFglav.h"
#include "pages/readings_page.h"
#include "command_line.h"
#include "sim_process.h"
#include "ui_fixture.h"
#include "wire_log.h"

namespace {

// The program as a child process with its own settings directory and no display.
struct ProgramRun {
    int status = -1;  // exit status, -1 when it did not exit by itself
    QString out;
    QString err;
};

QProcessEnvironment program_environment(const ConfigDir& config) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.dir());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

ProgramRun run_to_end(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOREM_TOOL_PATH), args);
    ProgramRun run;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    } else if (p.exitStatus() == QProcess::NormalExit) {
        run.status = p.exitCode();
    }
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

QStringList file_lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::string settings_for(const std::string& line, int address) {
    return "[связь]\r\nНОМЕР=" + std::to_string(address) + "\r\nСКОРОСТЬ=9600\r\n[порты]\r\nCOM1=" + line + "\r\n";
}

// Trace lines: "<date> <time> COM1 <path> <speed> -> <hex>" and "... <- <hex or нет ответа> | <code> <text>".
const QRegularExpression kTraceLine(QStringLiteral(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (COM[12]) (\S+) (\d+) (->|<-) (.*?)(?: \| (\d+) (.*))?$)"));

struct TraceLine {
    QString port, path, speed, direction, bytes, code, text;
};

// The counters' summary lines ("# <time> начало: ..." and "... конец: ...") stand apart from the frames.
bool is_summary(const QString& line) { return line.startsWith(QStringLiteral("# ")); }

std::vector<TraceLine> parse_trace(const QStringList& lines) {
    std::vector<TraceLine> parsed;
    for (const QString& line : lines) {
        if (is_summary(line)) continue;
        const QRegularExpressionMatch m = kTraceLine.match(line);
        if (!m.hasMatch()) {
            ADD_FAILURE() << "not a trace line: " << line.toStdString();
            continue;
        }
        parsed.push_back({m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), m.captured(6),
                          m.captured(7)});
    }
    return parsed;
}

// The bytes the sim logged in ("in") or out ("out"), in order.
std::vector<std::string> sim_frames(const SimProcess& sim, const std::string& kind) {
    const QRegularExpression frame(QStringLiteral(R"(^\s*[0-9.]+ %1\s+([0-9A-F ]+?)\s*(--.*)?$)")
                                       .arg(QString::fromStdString(kind)));
    std::vector<std::string> frames;
    for (const std::string& line : sim.log_lines()) {
        const QRegularExpressionMatch m = frame.match(QString::fromStdString(line));
        if (m.hasMatch()) frames.push_back(m.captured(1).toStdString());
    }
    return frames;
}

// Runs the program with a trace until its activation has settled, then kills
// it: what the trace holds by then was written as it happened.
void run_activation_traced(const ConfigDir& config, const SimProcess& sim, const QString& trace,
                           std::size_t min_requests) {
    QProcess p;
    p.setProcessEnvironment(program_environment(config));
    p.start(QStringLiteral(TOREM_TOOL_PATH), {QStringLiteral("--trace"), trace});
    ASSERT_TRUE(p.waitForStarted());
    // Settled: the sim heard enough, the trace holds a finished line for
    // each request and each reply, and nothing new came for 0.3 s.
    const auto settled = [&] {
        const std::size_t heard = requests_heard(sim).size();
        QFile f(trace);
        const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        const std::size_t summaries = std::size_t(text.count("\n# ")) + (text.startsWith("# ") ? 1 : 0);
        return heard >= min_requests && text.endsWith('\n') && std::size_t(text.count('\n')) - summaries == 2 * heard;
    };
    const bool done = QTest::qWaitFor(settled, 20000);
    QTest::qWait(300);
    EXPECT_TRUE(done && settled()) << p.readAllStandardError().toStdString();
    p.kill();
    p.waitForFinished();
}

}  // namespace

TEST(FieldKit, HelpAndVersionNeedNoDisplayAndTellOptionsSettingsAndPorts) {
    ConfigDir config;
    config.write_ini("[порты]\r\nCOM1=/dev/serial/by-id/usb-adapter-port0\r\n");
    QProcessEnvironment env = program_environment(config);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));

    const ProgramRun help = run_to_end({QStringLiteral("--help")}, env);
    EXPECT_EQ(help.status, 0) << help.err.toStdString();
    for (const QString& part : {QStringLiteral("--trace <ФАЙЛ>"), QStringLiteral("--csv <ФАЙЛ>"),
                                QStringLiteral("--version"), config.ini_path(),
                                QStringLiteral("\"COM1\" = /dev/serial/by-id/usb-adapter-port0"),
                                QStringLiteral("\"COM2\" = /dev/ttyUSB1")})
        EXPECT_TRUE(help.out.contains(part)) << part.toStdString() << " missing from:\n" << help.out.toStdString();

    const ProgramRun version = run_to_end({QStringLiteral("--version")}, env);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("torem " TOREM_VERSION "\n"));
}

struct BadStartRow {
    const char* name;
    const char* option;
    const char* file;  // inside the temporary directory, unless absolute
    const char* message;
};

class FieldKitBadStart : public ::testing::TestWithParam<BadStartRow> {};

// A file that cannot be opened ends the program before any window exists:
// the settings holder, which creates the settings file, never ran.
TEST_P(FieldKitBadStart, ExitsWithMessageBeforeAnyWindow) {
    const BadStartRow& row = GetParam();
    ConfigDir config;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(dir.path()).filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    const QString path = QDir(dir.path()).filePath(QString::fromUtf8(row.file));

    const ProgramRun run = run_to_end({QString::fromUtf8(row.option), path}, program_environment(config));
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(row.message))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(path)) << run.err.toStdString();
    EXPECT_FALSE(config.ini_exists()) << "a window was created";
}

const BadStartRow kBadStartRows[] = {
    {"TraceInMissingFolder", "--trace", "no-such-folder/line.trace", "файл трассировки не открывается"},
    {"TraceIsAFolder", "--trace", "folder", "файл трассировки не открывается"},
    {"TraceWhereNobodyWrites", "--trace", "/proc/torem-line.trace", "файл трассировки не открывается"},
    {"CsvInMissingFolder", "--csv", "no-such-folder/readings.csv", "файл показаний не открывается"},
    {"CsvIsAFolder", "--csv", "folder", "файл показаний не открывается"},
    // Nobody reads: opening must not wait for a reader that never comes.
    {"TraceIntoFifoWithoutReader", "--trace", "fifo", "файл трассировки не открывается"},
    {"CsvIntoFifoWithoutReader", "--csv", "fifo", "файл показаний не открывается"},
};
INSTANTIATE_TEST_SUITE_P(Rows, FieldKitBadStart, ::testing::ValuesIn(kBadStartRows),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(FieldKit, UnknownOptionAndMissingValueEndTheProgram) {
    ConfigDir config;
    for (const QStringList& args : {QStringList{QStringLiteral("--no-such-option")}, QStringList{QStringLiteral("--trace")},
                                    QStringList{QStringLiteral("stray-argument")}}) {
        const ProgramRun run = run_to_end(args, program_environment(config));
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    EXPECT_FALSE(config.ini_exists());
}

// One activation against a device and one against a silent address, traced
// into the same file: every request and reply with the sim's own bytes, the
// silent exchange marked as such.
TEST(FieldKit, TraceOfActivationsHoldsEveryFrameAsTheSimLoggedIt) {
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("line.trace"));
    SimProcess sim({"--device", "addr=5,baud=9600"});
    ConfigDir config;

    config.write_ini(settings_for(sim.link_path(), 5));
    run_activation_traced(config, sim, trace, 9);  // address, the six reads of the full query, name, version
    const std::vector<std::string> heard = requests_heard(sim);
    const std::vector<std::string> answered = sim_frames(sim, "out");
    ASSERT_EQ(heard.size(), answered.size());

    config.write_ini(settings_for(sim.link_path(), 7));
    run_activation_traced(config, sim, trace, heard.size() + 1);

    const std::vector<TraceLine> lines = parse_trace(file_lines(trace));
    // Each run began with the line's counters as they stood: nothing yet.
    const QStringList summaries = file_lines(trace).filter(QRegularExpression(QStringLiteral("^# ")));
    ASSERT_EQ(summaries.size(), 2);
    for (const QString& summary : summaries)
        EXPECT_TRUE(summary.contains(QStringLiteral(" начало: линия: запросов 0, ответов 0,"))) << summary.toStdString();
    ASSERT_EQ(lines.size(), 2 * heard.size() + 2) << "one line per request and per reply:\n"
                                                   << file_lines(trace).join('\n').toStdString();
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const TraceLine& request = lines[2 * i];
        const TraceLine& reply = lines[2 * i + 1];
        EXPECT_EQ(request.direction, "->");
        EXPECT_EQ(request.bytes.toStdString(), heard[i]);
        EXPECT_EQ(reply.direction, "<-");
        EXPECT_EQ(reply.bytes.toStdString(), answered[i]);
        EXPECT_EQ(reply.code, "0") << "exchange " << i;
        EXPECT_EQ(reply.text, "\"ОК: нет ошибок\"");
        for (const TraceLine* l : {&request, &reply}) {
            EXPECT_EQ(l->port, "COM1");
            EXPECT_EQ(l->path.toStdString(), sim.link_path());
            EXPECT_EQ(l->speed, "9600");
        }
    }
    const TraceLine& silent_request = lines[lines.size() - 2];
    const TraceLine& silent_reply = lines.back();
    EXPECT_EQ(silent_request.bytes.toStdString(), requests_heard(sim).back());
    EXPECT_TRUE(silent_request.bytes.startsWith("07 03 08 00 00 01"));
    EXPECT_EQ(silent_reply.direction, "<-");
    EXPECT_EQ(silent_reply.bytes, "нет ответа");
    EXPECT_EQ(silent_reply.code, "11");
    EXPECT_EQ(silent_reply.text, "не дождались ответа");
}

// Two full queries (the activation's and one on "запрос"): a header and two
// rows, each value the page's own with a decimal point. A failed query adds
// no row.
TEST(FieldKit, CsvGetsOneRowPerSuccessfulFullQueryWithThePagesValues) {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("readings.csv"));
    auto sim = std::make_unique<SimProcess>(std::vector<std::string>{
        "--device", "addr=5,baud=9600,izmproc=12.25,izmznach=1234.5,izm_imp=70000,step=0,tew=20.0,res=6,kol_step=40,por_step=7"});
    ConfigDir config;
    config.write_ini(settings_for(sim->link_path(), 5));
    FieldKit kit;
    ASSERT_FALSE(kit.open_from_command_line({QStringLiteral("torem"), QStringLiteral("--csv"), csv}).has_value());
    ToolRun run(config, ports_at(sim->link_path()));
    kit.attach(run.glav());
    ASSERT_TRUE(run.show_and_wait(1));
    TFglav& glav = run.glav();
    glav.TabSheet1->Bzapros->click();
    ASSERT_TRUE(wait_requests(*sim, 1 + 6 + 2 + 6));

    const TReadingsPage& page = *glav.TabSheet1;
    const QStringList lines = file_lines(csv);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "time,address,percent,ohm,step,pulses,R,N,U");
    const QRegularExpression time(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$)"));
    for (int i = 1; i <= 2; ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 9) << lines[i].toStdString();
        EXPECT_TRUE(time.match(f[0]).hasMatch()) << f[0].toStdString();
        EXPECT_EQ(f.mid(1), (QStringList{"5", "12.250", "1234.500", "4-5", "70000", "6", "40", "7"}));
        // The page shows the same values (with the system's separator).
        const auto with_point = [](QString s) { return s.trimmed().replace(QLatin1Char(','), QLatin1Char('.')); };
        EXPECT_EQ(with_point(page.LEizmproc->text()), f[2]);
        EXPECT_EQ(with_point(page.LEizmznach->text()), f[3]);
        EXPECT_EQ(page.LEstep->text().trimmed(), f[4]);
        EXPECT_TRUE(page.LEizm_imp->text().startsWith(f[5] + QLatin1Char(' ')));
        EXPECT_EQ(page.LEres->text(), f[6]);
        EXPECT_EQ(page.LEkol_step->text(), f[7]);
        EXPECT_EQ(page.LEpor_step->text(), f[8]);
    }

    sim.reset();  // the device goes quiet: the next query fails
    glav.TabSheet1->Bzapros->click();
    QTest::qWait(50);
    EXPECT_EQ(file_lines(csv).size(), 3);

    // A second run appends to the file without a second header.
    FieldKit again;
    ASSERT_FALSE(again.open_from_command_line({QStringLiteral("torem"), QStringLiteral("--csv"), csv}).has_value());
    TDeviceState dev;
    again.csv().append(dev, 9);
    const QStringList after = file_lines(csv);
    ASSERT_EQ(after.size(), 4);
    EXPECT_TRUE(after[3].contains(QStringLiteral(",9,"))) << after[3].toStdString();
}
