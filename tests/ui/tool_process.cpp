/*
 * Starts the tool as a child process with its own configuration directory, waits for its end and
 * reads files back whole. A caller passes the pid from start_tool to wait_exit, which also reaps
 * the child. After a time-out the child is killed, so none is left running.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace {
void redirect(const std::string& path, int target) {
    if (path.empty()) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the forked copy without running the test program's exit handlers or flushing
    // its buffers a second time.
    if (fd < 0) ::_exit(126);
    ::dup2(fd, target);
    ::close(fd);
}
}  // namespace

pid_t start_tool(const QString& config_home, const ToolProcessOptions& options) {
    const std::string home = config_home.toStdString();
    // The array borrows its pointers from options.args, and execv needs the closing nullptr.
    std::vector<const char*> argv = {TOREM_TOOL_PATH};
    for (const std::string& a : options.args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        redirect(options.stdout_path, STDOUT_FILENO);
        redirect(options.stderr_path, STDERR_FILENO);
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execv(TOREM_TOOL_PATH, const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    return pid;
}

int wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Death by a signal gives -1, the same as a time-out.
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
