/*
 * Runs torem-sim as a child process, either kept alive by SimProcess or run to its end by
 * run_sim_to_end. Both use spawn_sim, which sends stdout to a pipe and stderr to a file, then
 * read_output for the pipe and reap for the exit status. SimProcess waits for the ready line in
 * its constructor, after which tests follow the sim through its log file, read afresh on each
 * call. stop() ends the child once and keeps the status for later calls.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty string, so a log not yet written reads as empty.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/torem-sim-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    return buf.data();
}

// Starts the sim with stdout to a pipe and stderr to a file.
pid_t spawn_sim(const std::vector<std::string>& args, const std::string& stderr_path, int& stdout_read) {
    std::array<int, 2> pipe_fds{};
    // Close-on-exec keeps both pipe ends out of the sim and of other children; the dup2 below
    // gives the sim its one copy, which stays open across exec.
    if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv_text = {sim_binary_path()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, sim_binary_path(), &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next. Left open, it would keep the pipe alive after the
    // sim's exit and read_output would never see the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // posix_spawn returns the error number itself, hence rc and not errno in the message.
    if (rc != 0) {
        ::close(pipe_fds[0]);
        throw std::runtime_error(std::string("cannot start ") + sim_binary_path() + ": " + std::strerror(rc));
    }
    stdout_read = pipe_fds[0];
    return pid;
}

// Reads what the sim prints until `until` holds, the pipe closes or the time is up.
std::string read_output(int fd, Clock::time_point deadline, const std::string& until) {
    std::string out;
    std::array<char, 256> chunk{};
    // An empty until never matches, so reading goes on to the end of the pipe or the deadline. The
    // whole text is searched each time because the wanted words may arrive split over two reads.
    while (until.empty() || out.find(until) == std::string::npos) {
        // Worked out anew each round, so output that trickles in cannot stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(chunk.data(), static_cast<size_t>(n));
    }
    return out;
}

// Death by a signal gives -1, which no normal exit status can be.
int exit_status(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

// Waits for the child; kills it if it outlives the deadline.
int reap(pid_t pid, Clock::time_point deadline) {
    int wstatus = 0;
    for (;;) {
        // Does not block, so that the deadline can be checked between looks.
        const pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) return exit_status(wstatus);
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            // SIGKILL cannot be ignored, so this wait needs no deadline. It collects the child,
            // which would otherwise stay a zombie; the result is -1 whatever the status says.
            while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

const char* sim_binary_path() { return TOREM_SIM_PATH; }

SimProcess::SimProcess(const std::vector<std::string>& args, std::chrono::milliseconds ready_timeout)
    : dir_(make_temp_dir()),
      link_path_(dir_ + "/ttyTOREM"),
      log_path_(dir_ + "/sim.log"),
      stderr_path_(dir_ + "/sim.stderr") {
    // The bound i + 1 keeps args[i + 1] in range and copes with an empty list. With several --link
    // arguments the last one counts.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--link") link_path_ = args[i + 1];
    // The caller's arguments are appended whole, so a single --link of theirs appears twice, both
    // times with the same path.
    std::vector<std::string> full = {"--link", link_path_, "--log", log_path_};
    full.insert(full.end(), args.begin(), args.end());
    pid_ = spawn_sim(full, stderr_path_, stdout_fd_);
    // The newline belongs to the match: it shows that the path was printed to its end.
    const std::string expected = "ready " + link_path_ + "\n";
    const std::string said = read_output(stdout_fd_, Clock::now() + ready_timeout, expected);
    if (said.find(expected) == std::string::npos) {
        // Stopping first gives the exit status and makes the stderr file complete before it is
        // read. The files are removed here because the destructor does not run when a constructor
        // throws.
        const int status = stop();
        const std::string message = "torem-sim did not get ready (exit status " + std::to_string(status) +
                                    "); stdout: '" + said + "'; stderr: '" + read_file(stderr_path_) + "'";
        ::unlink(log_path_.c_str());
        ::unlink(stderr_path_.c_str());
        ::rmdir(dir_.c_str());
        throw std::runtime_error(message);
    }
}

SimProcess::~SimProcess() {
    stop();
    ::unlink(log_path_.c_str());
    ::unlink(stderr_path_.c_str());
    ::unlink(link_path_.c_str());  // normally gone already: the sim removes it
    ::rmdir(dir_.c_str());
}

int SimProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // The sim gets ten seconds to end after SIGTERM; then reap kills it and the status is -1.
        status_ = reap(pid_, Clock::now() + std::chrono::seconds(10));
        // Marks the child as reaped, so a second stop(), such as the destructor's, signals nobody
        // and returns the stored status.
        pid_ = -1;
    }
    // Closed only after the sim has ended, so its last prints do not meet a broken pipe.
    if (stdout_fd_ >= 0) {
        ::close(stdout_fd_);
        stdout_fd_ = -1;
    }
    return status_;
}

std::string SimProcess::log_text() const { return read_file(log_path_); }

std::string SimProcess::error_text() const { return read_file(stderr_path_); }

// Lines come without their newline. A last line still being written is included as far as it has
// got.
std::vector<std::string> SimProcess::log_lines() const {
    std::vector<std::string> lines;
    std::stringstream in(log_text());
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool SimProcess::wait_for_log(const std::string& needle, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Searches the whole log, so a line from before the call matches at once. The look comes
        // before the time check: even a timeout of 0 searches once.
        if (log_text().find(needle) != std::string::npos) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SimRun run_sim_to_end(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    const std::string dir = make_temp_dir();
    const std::string err_path = dir + "/sim.stderr";
    int out_fd = -1;
    const pid_t pid = spawn_sim(args, err_path, out_fd);
    // One deadline covers both reading and reaping, so the two together keep to timeout.
    const auto deadline = Clock::now() + timeout;
    SimRun run;
    // The pipe is drained before the wait; a sim with more output than the pipe holds would block
    // on writing and never exit.
    run.out = read_output(out_fd, deadline, {});
    ::close(out_fd);
    run.status = reap(pid, deadline);
    // Read after the sim has ended, when its stderr is complete.
    run.err = read_file(err_path);
    ::unlink(err_path.c_str());
    ::rmdir(dir.c_str());
    return run;
}
