#pragma once
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/help_viewer.h"
#include "desktop/qt_sleep.h"
#include "main_window_driver.h"
#include "program.h"

class QWidget;

// Messages the core or the window would show in a modal box.
class RecordingBoxes : public IMessageBox {
public:
    void show_message(const std::string& text) override {
        shown.push_back(text);
        if (while_open) while_open();  // as long as a modal box would stay open
    }
    std::vector<std::string> shown;
    std::function<void()> while_open;
};

class RecordingHelp : public IHelpViewer {
public:
    bool open(const QString& path, int context) override {
        opened.emplace_back(path, context);
        return result;
    }
    std::vector<std::pair<QString, int>> opened;
    bool result = true;
};

// The program's sleep with its long waits cut short: the line's pauses (tens
// of milliseconds) pass unchanged, a wait of a second or more is recorded,
// runs on_long_wait at its start and lasts a few milliseconds.
class ShortLongWaits : public ISleep {
public:
    void sleep_ms(unsigned ms) override;
    std::vector<unsigned> long_waits;
    std::function<void(unsigned ms)> on_long_wait;

private:
    QtSleep real_;
};

// The tool's side of a line that nobody answers on: a pty whose slave path
// the tool opens as its port and whose master shows what went over the wire.
class SilentLine {
public:
    SilentLine();
    ~SilentLine();
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;

    const std::string& path() const { return slave_path_; }
    // Everything the tool has written so far.
    std::vector<uint8_t> take_written();
    // The speed the tool set on the line, in bit/s.
    unsigned line_speed() const;

private:
    int master_ = -1;
    int slave_ = -1;  // kept open so that the line settings stay put
    std::string slave_path_;
};

// A private settings directory and the settings file in it.
class ConfigDir {
public:
    ConfigDir();
    QString ini_path() const;
    // Writes the file from UTF-8 text, converted to Windows-1251.
    void write_ini(const std::string& utf8) const;
    void write_raw(const std::string& bytes) const;
    bool ini_exists() const;
    // The file's bytes converted to UTF-8.
    std::string read_ini() const;
    std::string read_raw() const;
    QString dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// A run of the program with recording services and its own settings file.
struct ToolRun {
    RecordingBoxes boxes;
    RecordingHelp help;
    ShortLongWaits sleep;
    std::unique_ptr<Program> program;

    // The config directory is the program's directory too (for the help file).
    ToolRun(const ConfigDir& config, const PortPaths& paths);
    ToolRun(const QString& settings_path, const PortPaths& paths, const QString& program_dir = {});
    TFglav& glav() { return program->glav(); }
    MainWindowDriver window() { return MainWindowDriver(glav()); }
    // Shows the main window and waits until `count` activations have finished.
    bool show_and_wait(int count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool wait_activations(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

// The options of a run with recording services, its own settings file and
// no help file installed on the machine.
ProgramOptions recording_options(RecordingBoxes& boxes, RecordingHelp& help, ISleep& sleep, const PortPaths& paths,
                                 const QString& settings_path, const QString& program_dir);

// A device path that does not exist, inside the given directory.
PortPaths missing_ports(const ConfigDir& config);
PortPaths ports_at(const std::string& com1, const std::string& com2 = "/nonexistent/torem-com2");

QStringList status_texts(TFglav& glav);
std::string utf8(const QString& s);
