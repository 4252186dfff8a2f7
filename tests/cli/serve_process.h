#pragma once
#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim_process.h"

// `torem serve` as its own process on a torem-sim line, listening on a port
// the system picked on 127.0.0.1; ready once it has said where it listens.
class ServeProcess {
public:
    // `extra` goes after the port, speed and listening address.
    ServeProcess(const SimProcess& sim, const std::vector<std::string>& extra = {}, unsigned baud = 9600);
    // Ended by SIGTERM, as a user ends it, so that its port lock goes too.
    ~ServeProcess();
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    unsigned port() const { return port_; }
    CliProcess& process() { return *process_; }

private:
    std::unique_ptr<CliProcess> process_;
    unsigned port_ = 0;
};

// A plain TCP connection to 127.0.0.1:port, for clients that misbehave.
class RawClient {
public:
    explicit RawClient(unsigned port, int receive_buffer = 0);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool send(const std::vector<uint8_t>& bytes);
    // Up to n bytes within the time; fewer when the time runs out or the
    // server closes.
    std::vector<uint8_t> receive(size_t n, int timeout_ms = 3000);
    // One whole Modbus TCP frame, header and all; what came when the time
    // runs out first.
    std::vector<uint8_t> receive_reply(int timeout_ms = 3000);
    // Whether the server closed the connection within the time.
    bool closed_by_server(int timeout_ms);

private:
    int fd_ = -1;
};

// An MBAP request: transaction, unit and PDU.
std::vector<uint8_t> mbap(uint16_t transaction, uint8_t unit, const std::vector<uint8_t>& pdu);
