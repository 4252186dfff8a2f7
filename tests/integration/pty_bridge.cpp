/*
 * Joins two pseudo-terminals by copying whatever arrives at either master to the other one, on a
 * thread that runs from the constructor to the destructor.
 */
#include "pty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

PtyBridge::PtyBridge() {
    for (int i = 0; i < 2; ++i) {
        master_[i] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_[i] < 0 || grantpt(master_[i]) != 0 || unlockpt(master_[i]) != 0)
            throw std::runtime_error("cannot open a pseudo-terminal");
        path_[i] = ptsname(master_[i]);
        termios t{};
        tcgetattr(master_[i], &t);
        // Raw mode stops the terminal layer from echoing or translating bytes of a binary frame.
        cfmakeraw(&t);
        tcsetattr(master_[i], TCSANOW, &t);
        // Holding the slave open keeps the line from hanging up between opens.
        keep_slave_open_[i] = ::open(path_[i].c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    // Started last, when both masters are open for pump() to poll.
    thread_ = std::thread([this] { pump(); });
}

PtyBridge::~PtyBridge() {
    stop_ = true;
    // Joined before the descriptors close, since pump() still uses them.
    thread_.join();
    for (int i = 0; i < 2; ++i) {
        ::close(keep_slave_open_[i]);
        ::close(master_[i]);
    }
}

void PtyBridge::pump() {
    unsigned char buf[256];
    while (!stop_) {
        pollfd p[2] = {{master_[0], POLLIN, 0}, {master_[1], POLLIN, 0}};
        // The 20 ms limit bounds how long a stop goes unnoticed.
        if (poll(p, 2, 20) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            ssize_t n = ::read(master_[i], buf, sizeof buf);
            if (n > 0 && ::write(master_[1 - i], buf, static_cast<size_t>(n)) != n) {
            }
        }
    }
}
