/*
 * Runs a real mosquitto broker as a child process. The constructor prepares a directory with the
 * configuration and, if asked, a password file and certificates, then start() forks the broker and
 * polls until its listeners accept connections. stop() ends and reaps the child but leaves the
 * directory and the port numbers alone, which is what lets a later start() resume with the same
 * configuration and saved sessions. The destructor stops the broker before it deletes the
 * directory.
 */
#include "test_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {
// Tells whether something listens on the loopback port by completing a TCP handshake and hanging
// up. With no listener, loopback refuses at once, so polling with this does not stall.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The command goes through the shell, so callers put the directory in single quotes. Its output is
// discarded; the exception names only the command.
void run_or_throw(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}
}  // namespace

int free_local_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0 from the initialisation, which makes bind pick an unused port; getsockname
    // then reads back which one it was.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

TestBroker::TestBroker(Options options) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/torem-broker-XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
    dir_ = dir;
    // Started as root, the broker drops to its own user: it must reach its files.
    ::chmod(dir_.c_str(), 0777);
    port_ = free_local_port();
    std::ofstream conf(dir_ + "/mosquitto.conf");
    conf << "persistence true\npersistence_location " << dir_ << "/\nlog_dest stderr\n";
    conf << "listener " << port_ << " 127.0.0.1\n";
    if (options.password) {
        run_or_throw("mosquitto_passwd -c -b '" + dir_ + "/passwords' torem secret");
        ::chmod((dir_ + "/passwords").c_str(), 0644);
        conf << "allow_anonymous false\npassword_file " << dir_ << "/passwords\n";
    } else {
        conf << "allow_anonymous true\n";
    }
    if (options.tls) {
        tls_port_ = free_local_port();
        const std::string d = "'" + dir_ + "'";
        // Three steps that build on each other: a self-signed CA, a key and signing request for
        // the server, then the server's certificate signed by that CA.
        run_or_throw("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=torem-test-ca -keyout " + d +
                     "/ca.key -out " + d + "/ca.crt");
        run_or_throw("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d + "/server.key -out " + d +
                     "/server.csr");
        // Clients that connect to an IP address look for it in subjectAltName. The temporary
        // stream is closed at the end of this statement, so openssl finds the file complete.
        std::ofstream(dir_ + "/san.ext") << "subjectAltName=IP:127.0.0.1\n";
        run_or_throw("openssl x509 -req -days 2 -in " + d + "/server.csr -CA " + d + "/ca.crt -CAkey " + d +
                     "/ca.key -CAcreateserial -extfile " + d + "/san.ext -out " + d + "/server.crt");
        run_or_throw("chmod 644 " + d + "/server.key " + d + "/ca.crt " + d + "/server.crt");
        // The certificate options apply to the listener named last, so they have to follow this
        // line.
        conf << "listener " << tls_port_ << " 127.0.0.1\n";
        conf << "cafile " << dir_ << "/ca.crt\ncertfile " << dir_ << "/server.crt\nkeyfile " << dir_ << "/server.key\n";
        if (!options.password) conf << "allow_anonymous true\n";
        else conf << "allow_anonymous false\npassword_file " << dir_ << "/passwords\n";
    }
    // Flushes the configuration to disk before the broker reads it.
    conf.close();
    start();
}

TestBroker::~TestBroker() {
    stop();
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
}

std::string TestBroker::url(const std::string& user) const {
    return "mqtt://" + (user.empty() ? "" : user + "@") + "127.0.0.1:" + std::to_string(port_);
}

std::string TestBroker::file_with(const std::string& name, const std::string& text) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0600);
    return path;
}

void TestBroker::start() {
    const std::string conf = dir_ + "/mosquitto.conf", log = dir_ + "/broker.log";
    pid_ = ::fork();
    if (pid_ == 0) {
        // Appending keeps the log of an earlier run when the broker is restarted. If exec fails,
        // the child leaves through _exit, so it does not run the test process's exit handlers or
        // flush its copied buffers.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::execl("/usr/sbin/mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Up to 1000 tries 10 ms apart, so roughly ten seconds. A tls_port_ of 0 means there is no
    // second listener to wait for.
    for (int i = 0; i < 1000; ++i) {
        if (accepts(port_) && (tls_port_ == 0 || accepts(tls_port_))) return;
        int status = 0;
        // With WNOHANG this gives 0 while the child runs and its pid once it has exited, for
        // example over a bad configuration; waiting longer would be pointless then.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("mosquitto did not start; see " + log);
}

void TestBroker::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Blocks until the broker is gone, so its sessions are written and its listeners closed before
    // a following start().
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}
