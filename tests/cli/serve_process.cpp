/*
 * Starts the bridge as a child process and talks to it over raw TCP sockets. The bridge is asked
 * for port 0, so the constructor polls the child's output until the real port appears there;
 * clients can connect only after that. The socket calls work against a deadline, so a silent
 * server ends a read instead of hanging it.
 */
#include "serve_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

ServeProcess::ServeProcess(const SimProcess& sim, const std::vector<std::string>& extra, unsigned baud) {
    std::vector<std::string> args = {"serve", "--port", sim.link_path(), "--speed", std::to_string(baud),
                                     "--modbus-tcp", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    process_ = std::make_unique<CliProcess>(args);
    // The " -> " after the digits matters: output caught half written, such as a port cut after
    // two digits, does not match yet.
    const std::regex listening(R"(^Modbus TCP 127\.0\.0\.1:(\d+) -> )");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        std::smatch m;
        const std::string out = process_->out();
        if (std::regex_search(out, m, listening)) {
            port_ = static_cast<unsigned>(std::stoul(m[1]));
            return;
        }
        // A child that has already exited ends the wait early, and the exception below carries its
        // stderr.
        if (!process_->running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw std::runtime_error("torem serve did not start: " + process_->err());
}

ServeProcess::~ServeProcess() {
    if (process_->running()) {
        process_->signal(SIGTERM);
        process_->wait(std::chrono::seconds(5));
    }
}

RawClient::RawClient(unsigned port, int receive_buffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect, because TCP settles its window scaling in the handshake. A small buffer
    // makes the server's sends stall sooner when this client does not read.
    if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        throw std::runtime_error("connect to 127.0.0.1:" + std::to_string(port) + " failed");
}

RawClient::~RawClient() { ::close(fd_); }

bool RawClient::send(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a false result; otherwise SIGPIPE
    // could end the whole test program. A partial send is false too.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::vector<uint8_t> RawClient::receive(size_t n, int timeout_ms) {
    std::vector<uint8_t> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < n) {
        // Recomputed each round, so the limit covers the whole call however many pieces the data
        // arrives in.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        uint8_t buffer[512];
        // Never asks for more than is still missing, so bytes of a following frame stay in the
        // socket for the next call.
        const ssize_t r = ::recv(fd_, buffer, std::min(sizeof buffer, n - got.size()), 0);
        if (r <= 0) break;
        got.insert(got.end(), buffer, buffer + r);
    }
    return got;
}

std::vector<uint8_t> RawClient::receive_reply(int timeout_ms) {
    std::vector<uint8_t> frame = receive(7, timeout_ms);
    if (frame.size() < 7) return frame;
    // The length counts the unit id, which is already among the seven header bytes. Length 5
    // therefore leaves four bytes to read.
    const size_t rest = static_cast<size_t>(frame[4] << 8 | frame[5]) - 1;
    const std::vector<uint8_t> pdu = receive(rest, timeout_ms);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

// Pending data is read and dropped until the connection ends, since replies sent before the close
// arrive ahead of it. A reset counts as closed as well.
bool RawClient::closed_by_server(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        uint8_t buffer[4096];
        const ssize_t r = ::recv(fd_, buffer, sizeof buffer, 0);
        if (r <= 0) return true;
    }
}

std::vector<uint8_t> mbap(uint16_t transaction, uint8_t unit, const std::vector<uint8_t>& pdu) {
    // One more than the PDU for the unit id: a five-byte PDU gives length 6 and a frame of 12
    // bytes.
    const size_t length = pdu.size() + 1;
    std::vector<uint8_t> frame = {static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction), 0, 0,
                                  static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), unit};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}
