/*
 * Runs ser2net as a child process that can be killed and restarted. The constructor picks two
 * ports and writes the configuration once, so every start() reuses both. start() spawns the child
 * and returns only when /proc shows both ports listening; otherwise it ends the child and throws
 * with its output. pid_ carries the state: above 0 there is a child to reap, -1 means none, and
 * both start() and kill() do nothing when there is no work for them.
 */
#include "ser2net_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/torem-ser2net-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    return buf.data();
}

// True when /proc lists a socket listening on 127.0.0.1:port.
bool listening(uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A is LISTEN; connections on the same local port have other states. Looking here
        // opens no connection to ser2net.
        if (local == wanted && state == "0A") return true;
    }
    return false;
}

}  // namespace

// Binding to port 0 makes the kernel choose. The socket never listens or connects, so closing it
// leaves nothing behind that would block a later bind. The port is not reserved after the return.
uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        throw std::runtime_error(std::string("free port: ") + std::strerror(errno));
    ::close(fd);
    return ntohs(a.sin_port);
}

Ser2netProcess::Ser2netProcess(const std::string& device_path, const std::string& raw_line, Bytes bytes)
    : dir_(make_temp_dir()),
      config_path_(dir_ + "/ser2net.yaml"),
      output_path_(dir_ + "/ser2net.out"),
      rfc2217_port_(free_loopback_port()),
      raw_port_(free_loopback_port()) {
    const char* char_delay = bytes == Bytes::held ? "true" : "false";
    std::ofstream config(config_path_);
    config << "connection: &rfc2217\n"
           << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217_port_ << "\n"
           << "  enable: on\n"
           << "  connector: serialdev," << device_path << ",9600n81,local\n"
           << "  options:\n"
           << "    chardelay: " << char_delay << "\n"
           << "connection: &raw\n"
           << "  accepter: tcp,127.0.0.1," << raw_port_ << "\n"
           << "  enable: on\n"
           << "  connector: serialdev," << device_path << "," << raw_line << ",local\n"
           << "  options:\n"
           << "    chardelay: " << char_delay << "\n";
    // Flushes the text to disk before the child reads it.
    config.close();
    start();
}

Ser2netProcess::~Ser2netProcess() {
    // The child has to be gone before its files are removed, and rmdir works only on an empty
    // directory.
    kill();
    ::unlink(config_path_.c_str());
    ::unlink(output_path_.c_str());
    ::rmdir(dir_.c_str());
}

void Ser2netProcess::start() {
    if (pid_ > 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appending keeps the output of earlier starts, so an error message after a restart shows
    // those as well.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Must follow the open: stderr becomes a copy of the stdout just redirected.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> args = {"ser2net", "-n", "-c", config_path_};
    // These pointers lead into args, which must stay unchanged until the spawn call is done.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid_, "ser2net", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // A failed spawn leaves the pid unspecified, and kill() must not signal it.
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start ser2net: ") + std::strerror(rc));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(listening(rfc2217_port_) && listening(raw_port_))) {
        int status = 0;
        const bool exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
        // waitpid has already reaped the child here. Clearing the pid keeps kill() below from
        // signalling a number the system may have given to another process.
        if (exited) pid_ = -1;
        if (exited || std::chrono::steady_clock::now() > deadline) {
            kill();
            std::ifstream out(output_path_);
            std::stringstream said;
            said << out.rdbuf();
            throw std::runtime_error("ser2net does not listen: " + said.str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Ser2netProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Waiting for the end also means the old listening sockets are closed, so a following start()
    // cannot mistake them for the new child's.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}
