#pragma once
#include <QString>
#include <QStringList>
#include <optional>

#include "protocol/line_trace.h"
#include "readings_csv.h"

class TFglav;

// The program's command line: --help, --version, --trace FILE, --csv FILE.

// Answers --help and --version, before the window system is reached (so they
// work without a display). Returns the exit status when the program ends here.
std::optional<int> answer_help_or_version(int argc, char* argv[]);

// Without a display (no DISPLAY, no WAYLAND_DISPLAY, no platform chosen) the
// window system would abort the program. Ends it with status 2 instead: a
// bad command line with its own message, any other with one line that says
// how to get a display.
std::optional<int> answer_without_display(int argc, char* argv[]);

// The files the command line names, open for appending for the whole run.
class FieldKit {
public:
    // Parses the arguments that the window system left (the program's name
    // first) and opens the files.
    // Returns the exit status, with the reason on stderr, when an option is
    // unknown or a file cannot be opened: the program then ends before any
    // window exists.
    std::optional<int> open_from_command_line(const QStringList& arguments);
    // Hooks the open files to the main window.
    void attach(TFglav& glav);

    LineTrace& trace() { return trace_; }
    ReadingsCsv& csv() { return csv_; }

private:
    LineTrace trace_;
    ReadingsCsv csv_;
};

// The text --help prints after the options: the settings file and the ports.
QString help_epilogue();
