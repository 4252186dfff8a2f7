/*
 * Serves Modbus TCP clients from a single poll loop. Bytes read from a client are cut into
 * requests, which are either refused on the spot or queued for the line's thread; replies come
 * back through the same queue and wait in the client's out buffer until its socket takes them.
 * Client state is touched by this loop alone, so it has no lock, and only the queue is shared.
 * Deadlines for queued requests and unfinished frames shorten the poll. The loop ends on a halt or
 * a closed queue.
 */
#include "cli/modbus_tcp_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
constexpr size_t kReadChunk = 4096;
constexpr int kLongestPollMs = 1000;
constexpr int kClientSendBuffer = 16384;

int ms_until(ServeClock::time_point now, ServeClock::time_point then) {
    // Rounded up, since 0.4 ms cut to 0 would make poll return again and again until the deadline
    // came. A deadline already past gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(then - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kLongestPollMs));
}
}  // namespace

ModbusTcpServer::ModbusTcpServer(int listen_fd, LineQueue& queue, const ServePolicy& policy, ServeLimits limits,
                                 int stop_fd, std::function<bool()> halted)
    : listen_fd_(listen_fd), queue_(queue), policy_(policy), limits_(limits), stop_fd_(stop_fd),
      halted_(std::move(halted)) {}

// Closes the clients' sockets only; the listening and stop descriptors are left to whoever passed
// them in.
ModbusTcpServer::~ModbusTcpServer() {
    for (Client& client : clients_) ::close(client.fd);
}

void ModbusTcpServer::run() {
    while (!halted_() && !queue_.closed()) {
        // Three fixed slots come first, so client i is found at 3 + i further down.
        std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {queue_.wake_descriptor(), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        for (const Client& client : clients_) {
            short events = 0;
            // A client with too many unanswered requests is not read until replies bring the count
            // down, which leaves its further data waiting in the socket.
            if (client.pending < limits_.pending_per_client) events |= POLLIN;
            if (!client.out.empty()) events |= POLLOUT;
            fds.push_back({client.fd, events, 0});
        }
        const int ready = ::poll(fds.data(), fds.size(), poll_timeout_ms(ServeClock::now()));
        // An interrupted poll goes on with no events set: deadlines are still served, and the
        // loop's condition then sees a halt.
        if (ready < 0 && errno != EINTR) break;
        const auto now = ServeClock::now();
        if (fds[1].revents) {
            for (ClientReply& reply : queue_.take_replies()) deliver(reply.client, reply.bytes, true);
        }
        // Replies and overdue answers reach the out buffers before the clients are gone through,
        // so flush can send them in this same round.
        answer_overdue(now);
        // Clients accepted below have no slot in this round's descriptors.
        const size_t polled = clients_.size();
        for (size_t i = 0; i < polled; ++i) {
            Client& client = clients_[i];
            const short revents = fds[3 + i].revents;
            bool keep = true;
            if (revents & (POLLIN | POLLHUP | POLLERR)) keep = read_requests(client, now);
            // A client whose reading is paused is not the one keeping its frame unfinished.
            if (client.partial_since && client.pending >= limits_.pending_per_client) client.partial_since = now;
            if (keep && client.partial_since && now - *client.partial_since >= limits_.partial_frame) keep = false;
            if (keep) keep = flush(client);
            // Only marked here, because erasing now would shift the later clients away from their
            // poll slots.
            if (!keep) to_drop_.push_back(client.id);
        }
        // Dropping comes before accepting, so that places just freed can be taken by new clients.
        drop_marked();
        if (fds[0].revents & POLLIN) accept_clients();
    }
    // The line's side waits for the queue: it ends with it.
    queue_.close();
}

int ModbusTcpServer::poll_timeout_ms(ServeClock::time_point now) const {
    // The upper bound makes the loop look at halted_ at least about once a second, even when no
    // descriptor stirs.
    int timeout = kLongestPollMs;
    if (const auto oldest = queue_.oldest_arrival()) timeout = std::min(timeout, ms_until(now, *oldest + limits_.queued));
    for (const Client& client : clients_)
        if (client.partial_since)
            timeout = std::min(timeout, ms_until(now, *client.partial_since + limits_.partial_frame));
    return timeout;
}

void ModbusTcpServer::accept_clients() {
    // Takes connections until accept4 has no more, so the listening socket has to be non-blocking
    // or this loop would hold up everyone.
    while (true) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        // A client over the limit is accepted and closed at once; left in the backlog it would
        // keep the listening socket readable and poll would not rest.
        if (clients_.size() >= limits_.clients) {
            ::close(fd);
            continue;
        }
        // A fixed send buffer: the kernel would otherwise grow it without end
        // for a client that never reads, and the unsent limit would never bite.
        const int send_buffer = kClientSendBuffer;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
        Client client;
        client.fd = fd;
        // Replies are matched by this id rather than by the descriptor, whose number the system
        // may give to a new client while an old request is still on the line.
        client.id = next_id_++;
        clients_.push_back(std::move(client));
    }
}

// False when the client is to be dropped: it closed, or sent what is not
// Modbus TCP.
bool ModbusTcpServer::read_requests(Client& client, ServeClock::time_point now) {
    uint8_t chunk[kReadChunk];
    // One chunk a round, so that a busy client does not hold up the others; what remains makes
    // poll report the socket again.
    const ssize_t got = ::recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    client.in.insert(client.in.end(), chunk, chunk + got);
    MbapRequest request;
    while (true) {
        const MbapScan scan = take_request(client.in, request);
        if (scan == MbapScan::garbage) return false;
        if (scan == MbapScan::incomplete) break;
        if (const std::optional<uint8_t> code = policy_.refusal(request)) {
            const auto reply = mbap_reply(request.transaction, request.unit, exception_pdu(request.pdu[0], *code));
            // A refusal skips the queue and may overtake replies to earlier requests; the
            // transaction id tells the client which is which. It does not count as pending.
            client.out.insert(client.out.end(), reply.begin(), reply.end());
            continue;
        }
        ++client.pending;
        queue_.push(QueuedRequest{client.id, std::move(request), now});
        request = MbapRequest{};
    }
    // A frame's deadline runs from its first byte.
    if (client.in.empty())
        client.partial_since.reset();
    else if (!client.partial_since)
        client.partial_since = now;
    return true;
}

// False when the client cannot take its replies: the connection failed, or
// it has left too much unread.
bool ModbusTcpServer::flush(Client& client) {
    while (!client.out.empty()) {
        const ssize_t sent = ::send(client.fd, client.out.data(), client.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            // The socket is full: the rest stays in out, and the next round asks poll for POLLOUT.
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return false;
        }
        client.out.erase(client.out.begin(), client.out.begin() + sent);
    }
    // Judged after sending, so only what the socket would not take counts against the limit.
    return client.out.size() <= limits_.unsent;
}

void ModbusTcpServer::deliver(uint64_t id, const std::vector<uint8_t>& bytes, bool from_queue) {
    Client* client = find(id);
    if (!client) return;  // dropped while its request was on the line
    // Undoes the count made when the request was queued, whether the line answered or the request
    // ran out of time, and so lets a paused client be read again.
    if (from_queue && client->pending > 0) --client->pending;
    client->out.insert(client->out.end(), bytes.begin(), bytes.end());
}

void ModbusTcpServer::answer_overdue(ServeClock::time_point now) {
    // These are taken out of the queue, so the line's side cannot answer them a second time.
    for (const QueuedRequest& overdue : queue_.take_arrived_before(now - limits_.queued)) {
        const MbapRequest& r = overdue.request;
        deliver(overdue.client,
                mbap_reply(r.transaction, r.unit, exception_pdu(r.pdu[0], modbus_exception::gateway_target_failed)),
                true);
    }
}

void ModbusTcpServer::drop_marked() {
    for (uint64_t id : to_drop_) {
        // Frees the line from the client's waiting requests; a reply to one already on the line is
        // discarded in deliver.
        queue_.forget_client(id);
        auto it = std::find_if(clients_.begin(), clients_.end(), [id](const Client& c) { return c.id == id; });
        if (it == clients_.end()) continue;
        ::close(it->fd);
        clients_.erase(it);
    }
    to_drop_.clear();
}

// The pointer holds only until clients_ next gains or loses an entry, so it must not be kept.
ModbusTcpServer::Client* ModbusTcpServer::find(uint64_t id) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [id](const Client& c) { return c.id == id; });
    return it == clients_.end() ? nullptr : &*it;
}
