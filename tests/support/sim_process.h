#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// torem-sim as a child process of a test: started with the given arguments
// plus --link and --log in a private temporary directory, ready once it has
// printed "ready", stopped (SIGTERM, waitpid) by the destructor.
class SimProcess {
public:
    // Starts the sim, for example SimProcess({"--device", "addr=5,baud=9600"}).
    // A "--link PATH" among the arguments replaces the private link path.
    // Throws std::runtime_error, with the sim's own error output, when it
    // exits or is not ready within `ready_timeout`.
    explicit SimProcess(const std::vector<std::string>& args,
                        std::chrono::milliseconds ready_timeout = std::chrono::seconds(10));
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& link_path() const { return link_path_; }
    const std::string& log_path() const { return log_path_; }
    pid_t pid() const { return pid_; }

    std::string log_text() const;
    // What the sim wrote on stderr (its errors; sanitizer reports in such builds).
    std::string error_text() const;
    std::vector<std::string> log_lines() const;
    // Waits until some log line holds `needle`; the sim writes a line after
    // each frame it has handled.
    bool wait_for_log(const std::string& needle,
                      std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

    // SIGTERM and wait. Returns the exit status, or -1 if the sim died of a
    // signal. Later calls return the same.
    int stop();

private:
    std::string dir_;
    std::string link_path_;
    std::string log_path_;
    std::string stderr_path_;
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    int status_ = -1;
};

// A run of torem-sim to its end (for --help and command-line errors).
struct SimRun {
    int status = -1;  // exit status, -1 if it did not exit normally
    std::string out;
    std::string err;
};
SimRun run_sim_to_end(const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The sim binary this build made.
const char* sim_binary_path();
