/*
 * Runs the tool as a child process inside a throwaway directory under /tmp and collects its
 * results through files there. The constructor lays out settings, arguments and environment before
 * it forks; the child then points stdout and stderr at two files and executes the program.
 * running() reaps the child without blocking and stores its decoded status, and wait() polls it
 * until a deadline. The output readers open the files afresh at each call, so they also show what
 * a child still running has written so far.
 */
#include "cli_process.h"

#include "codec/cp1251.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {
std::string file_text(const std::string& path) { return file_bytes(path); }

std::string python(const std::string& program, const std::string& input);
}  // namespace

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Runs in the child between fork and execve, so failure leaves through _exit: exit() would run the
// parent's atexit handlers and flush its copied stdio buffers a second time. Status 126 tells this
// failure from 127, a failed execve.
void redirect(const std::string& path, int target) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) ::_exit(126);
    ::dup2(fd, target);
    ::close(fd);
}

// python3 reading stdin, its stdout back.
std::string python(const std::string& program, const std::string& input) {
    char path[] = "/tmp/torem-cli-json-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return "mkstemp failed";
    (void)!::write(fd, input.data(), input.size());
    ::close(fd);
    // With stderr joined in, a Python traceback becomes part of the returned text, so a failed
    // program cannot compare equal to an expected value.
    const std::string command = "python3 -c '" + program + "' < " + path + " 2>&1";
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        ::pclose(p);
    }
    ::unlink(path);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, bool empty_environment, const std::string& settings_ini,
                       const std::vector<std::string>& extra_environment) {
    char dir[] = "/tmp/torem-cli-XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
    dir_ = dir;
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the child can read it.
    if (!settings_ini.empty()) std::ofstream(settings_path(), std::ios::binary) << utf8_to_cp1251(settings_ini);
    std::vector<const char*> argv = {TOREM_TOOL_PATH};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const std::string config = "XDG_CONFIG_HOME=" + dir_;
    const std::string home = "HOME=" + dir_;
    std::vector<const char*> envp;
    if (!empty_environment) envp = {config.c_str(), home.c_str(), "LANG=C.UTF-8"};
    // These entries are added even with empty_environment, which leaves out just the three
    // defaults above.
    for (const std::string& e : extra_environment) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    // Built before the fork so that the child need not allocate: a lock held by another thread at
    // the fork would stay locked there.
    const std::string out_path = dir_ + "/out", err_path = dir_ + "/err";
    pid_ = ::fork();
    if (pid_ == 0) {
        redirect(out_path, STDOUT_FILENO);
        redirect(err_path, STDERR_FILENO);
        ::execve(TOREM_TOOL_PATH, const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
        ::_exit(127);
    }
}

CliProcess::~CliProcess() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    (void)::system(("rm -rf '" + dir_ + "'").c_str());
}

void CliProcess::signal(int signo) const { ::kill(pid_, signo); }

bool CliProcess::running() {
    if (status_ != -1 || pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // A child ended by SIGTERM (15) gives 143, as a shell would report it.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int CliProcess::wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // running() is asked before the clock, so a child that has already ended yields its status
    // even with a zero timeout.
    while (running()) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            return status_ = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

std::string CliProcess::out() const { return file_text(dir_ + "/out"); }
std::string CliProcess::err() const { return file_text(dir_ + "/err"); }

std::vector<std::string> CliProcess::out_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

CliRun run_cli(const std::vector<std::string>& args) {
    CliProcess p(args);
    CliRun run;
    // The output is copied only after the end, and before p's destructor deletes the directory
    // holding it.
    run.status = p.wait();
    run.out = p.out();
    run.err = p.err();
    return run;
}

bool json_lines_parse(const std::string& text) {
    // A blank line or a JSON value that is not an object raises an error, and text with no lines
    // prints "empty"; both make the result false.
    return python("import json,sys\nn=0\nfor l in sys.stdin:\n  assert isinstance(json.loads(l),dict); n+=1\nprint(\"ok\" if n else \"empty\")",
                  text) == "ok";
}

std::string json_value(const std::string& line, const std::string& expression) {
    return python("import json,sys\no=json.loads(sys.stdin.read())\nprint(" + expression + ")", line);
}
