#pragma once
#include <functional>
#include <string>

// A file that a run appends lines to (the line trace, the readings CSV):
// a regular file, a terminal, a pipe or a FIFO. Opening never waits: a FIFO
// with no reader is an error at once. A write that fails is told once,
// naming the file and the system's error; a pipe whose reader has gone ends
// the output there, anything else (a full disk) is tried again line by line.
// A file removed from its folder while written counts as failed.
class AppendFile {
public:
    using Report = std::function<void(const std::string&)>;

    // what: the file's role in the report, e.g. "файл трассировки".
    explicit AppendFile(std::string what);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens for appending, creating the file if needed. Returns an empty
    // string, or "PATH: system error".
    std::string open(const std::string& path);
    bool is_open() const { return fd_ >= 0; }
    void close();
    const std::string& path() const { return path_; }
    // Nothing in it yet (a pipe or a device counts as empty).
    bool is_empty() const;

    // Where the one failure message goes; a failure before this is set is
    // handed over when it is.
    void set_report(Report report);

    // The whole text at once; nothing is buffered.
    void write(const std::string& text);

private:
    void tell_failure(int error);

    std::string what_;
    std::string path_;
    int fd_ = -1;
    bool failure_told_ = false;
    std::string untold_;
    Report report_;
};
