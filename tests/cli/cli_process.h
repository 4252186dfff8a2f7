#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// The real program running one verb as its own process, with a private
// configuration directory and no display, its output caught in files.
class CliProcess {
public:
    // Starts `torem args...`. With empty_environment the program gets no
    // environment at all, as under `env -i`.
    // A settings_ini given is written, in Windows-1251, as the settings file first.
    // extra_environment: "NAME=value" entries added to the program's environment.
    explicit CliProcess(const std::vector<std::string>& args, bool empty_environment = false,
                        const std::string& settings_ini = {}, const std::vector<std::string>& extra_environment = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void signal(int signo) const;
    pid_t pid() const { return pid_; }
    // The exit status, 128 + the signal's number when a signal ended it, -1
    // when it did not end in time (it is then killed).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    bool running();

    std::string out() const;
    std::string err() const;
    std::vector<std::string> out_lines() const;
    std::string settings_path() const { return dir_ + "/torem.ini"; }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// A run to the end: the exit status and what it wrote.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};
CliRun run_cli(const std::vector<std::string>& args);

std::string file_bytes(const std::string& path);

// Whether each line parses as one JSON object: python3 says so.
bool json_lines_parse(const std::string& text);
// A value from a JSON line, picked by a python3 expression over `o`, e.g.
// "o['leds']['P']"; printed as python3 prints it (str() of the value).
std::string json_value(const std::string& line, const std::string& expression);
