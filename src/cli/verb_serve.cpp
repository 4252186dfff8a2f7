// torem serve: the line served to Modbus TCP clients, torem its one master.
#include <unistd.h>

#include <thread>

#include "cli/cli_session.h"
#include "cli/line_turns.h"
#include "cli/modbus_tcp_server.h"
#include "cli/tcp_listener.h"

// Joins two sides through one LineQueue: a second thread runs the clients' server while this one
// works the line in serve_line(). The server refers to locals of this function, so its thread has
// to be joined before they go.
int run_serve(const CliOptions& options, CliSession& session, std::FILE* out) {
    std::string error;
    // Parsed before the port is opened, so a malformed address ends the verb without touching the
    // line.
    const std::optional<ListenAddress> address = parse_listen_address(options.modbus_tcp, error);
    if (!address) {
        print_error_line("serve: --modbus-tcp " + error);
        return cli_status::bad_command_line;
    }
    if (!session.open_port(error)) {
        print_error_line(error);
        return cli_status::port_failed;
    }
    std::string bound;
    const int listen_fd = open_listener(*address, bound, error);
    if (listen_fd < 0) {
        print_error_line("Modbus TCP " + options.modbus_tcp + " не открывается: " + error);
        return cli_status::listen_failed;
    }
    if (!is_loopback(*address))
        print_error_line("внимание: Modbus TCP не проверяет подлинность, линию " + session.port_text() +
                         " может читать и писать любой, кто достучится до " + bound);
    std::fprintf(out, "Modbus TCP %s -> %s\n", bound.c_str(), session.port_text().c_str());
    // Output to a pipe is buffered, and without the flush a reader would not learn a port chosen
    // by the system while the server runs.
    std::fflush(out);

    ServePolicy policy{options.read_only, options.allow};
    const ServeLimits limits;
    LineQueue queue;
    StopSignals& signals = session.signals;
    const auto halted = [&signals] { return signals.halted(); };
    // The server holds references to queue and policy, which are declared earlier and so are
    // destroyed after it.
    ModbusTcpServer server(listen_fd, queue, policy, limits, signals.wake_descriptor(), halted);
    std::thread clients([&server] { server.run(); });
    serve_line(session.core, queue, limits.queued, halted);
    // Closing the queue ends run() even if no halt was seen, so join() can return. The listening
    // socket is closed last, when the thread no longer uses it.
    queue.close();
    clients.join();
    ::close(listen_fd);
    return signals.exit_status();
}
