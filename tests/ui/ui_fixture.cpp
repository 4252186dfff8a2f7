/*
 * Runs the program inside a test, with its settings in a temporary directory and its message
 * boxes, help and sleeping replaced by test objects. The run builds the program from options that
 * point to those objects, then shows it and processes events until enough activations are counted.
 * For the serial side, tests name port paths that lead to a device, to nothing, or to a
 * pseudo-terminal that takes bytes and does not answer. The settings file is held in CP1251, while
 * tests read and write it as UTF-8.
 */
#include "ui_fixture.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "main_window/TFglav.h"
#include "codec/cp1251.h"

// Waits under 1000 ms are slept in full; from 1000 ms on they are recorded and cut to 5 ms. The
// callback runs after the recording and before the short sleep, so it finds its own wait last in
// the list.
void ShortLongWaits::sleep_ms(unsigned ms) {
    constexpr unsigned kLongWaitMs = 1000;
    constexpr unsigned kShortenedMs = 5;
    if (ms < kLongWaitMs) {
        real_.sleep_ms(ms);
        return;
    }
    long_waits.push_back(ms);
    if (on_long_wait) on_long_wait(ms);
    real_.sleep_ms(kShortenedMs);
}

SilentLine::SilentLine() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    slave_path_ = name;
    // Without this, reading an empty line would block the test for good, as nothing else ends the
    // loop in take_written.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    termios t{};
    tcgetattr(slave_, &t);
    // Raw mode stops the terminal layer from echoing or translating bytes, so the test sees
    // exactly what was written.
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
}

SilentLine::~SilentLine() {
    close(master_);
    close(slave_);
}

// Takes what has arrived so far and removes it, so a second call returns just the newer bytes. It
// does not wait for more.
std::vector<uint8_t> SilentLine::take_written() {
    std::vector<uint8_t> bytes;
    uint8_t buffer[256];
    for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

unsigned SilentLine::line_speed() const {
    termios t{};
    // On Linux the master side reports the settings of the slave, so this is the speed the program
    // set on its port. A rate not listed gives 0.
    tcgetattr(master_, &t);
    switch (cfgetospeed(&t)) {
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        default: return 0;
    }
}

ConfigDir::ConfigDir() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary directory");
}

QString ConfigDir::ini_path() const { return dir_.filePath(QStringLiteral("torem.ini")); }

// Expects UTF-8; use write_raw for bytes that must reach the file unchanged.
void ConfigDir::write_ini(const std::string& text) const { write_raw(utf8_to_cp1251(text)); }

void ConfigDir::write_raw(const std::string& bytes) const {
    QFile f(ini_path());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write the ini");
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

bool ConfigDir::ini_exists() const { return QFile::exists(ini_path()); }

std::string ConfigDir::read_raw() const {
    QFile f(ini_path());
    // A missing file reads as empty, just like an empty one; ini_exists tells them apart.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

std::string ConfigDir::read_ini() const { return cp1251_to_utf8(read_raw()); }

ToolRun::ToolRun(const ConfigDir& config, const PortPaths& paths) : ToolRun(config.ini_path(), paths, config.dir()) {}

ToolRun::ToolRun(const QString& settings_path, const PortPaths& paths, const QString& program_dir) {
    program = std::make_unique<Program>(recording_options(boxes, help, sleep, paths, settings_path, program_dir));
}

// The options hold the addresses of the boxes, help and sleep objects, so these must outlive the
// program built from them.
ProgramOptions recording_options(RecordingBoxes& boxes, RecordingHelp& help, ISleep& sleep, const PortPaths& paths,
                                 const QString& settings_path, const QString& program_dir) {
    ProgramOptions options;
    options.messages = &boxes;
    options.help = &help;
    options.sleep = &sleep;
    options.port_paths = paths;
    options.settings_path = settings_path;
    options.program_dir = program_dir;
    options.help_data_folders = QStringList{};  // no installed help file of the machine
    return options;
}

// The count is the running total, not the activations since this call. Events are processed while
// waiting, and false means the time ran out.
bool ToolRun::wait_activations(int count, std::chrono::milliseconds timeout) {
    return QTest::qWaitFor([&] { return glav().activation_count() >= count; }, static_cast<int>(timeout.count()));
}

bool ToolRun::show_and_wait(int count, std::chrono::milliseconds timeout) {
    program->show();
    return wait_activations(count, timeout);
}

// The paths lie in the test's own directory, where nothing here creates them, so a real port of
// the machine is not touched.
PortPaths missing_ports(const ConfigDir& config) {
    PortPaths paths;
    paths.com1 = utf8(config.dir()) + "/no-such-com1";
    paths.com2 = utf8(config.dir()) + "/no-such-com2";
    return paths;
}

PortPaths ports_at(const std::string& com1, const std::string& com2) {
    PortPaths paths;
    paths.com1 = com1;
    paths.com2 = com2;
    return paths;
}

QStringList status_texts(TFglav& glav) { return MainWindowDriver(glav).status(); }

std::string utf8(const QString& s) { return s.toStdString(); }
