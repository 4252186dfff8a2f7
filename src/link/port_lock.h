#pragma once
#include <string>
#include <sys/types.h>

// Who holds a port: its process and that process's program name.
struct PortHolder {
    pid_t pid = 0;
    std::string program;  // from /proc/PID/comm; empty when unknown
};

// The UUCP-style lock of one serial device, LCK..NAME in the lock folder
// (/run/lock, or $XDG_RUNTIME_DIR where /run/lock cannot be written),
// holding the owner's PID, with flock on the file as well: programs that
// know the convention stay off a port the tool uses, and the tool can say
// who holds one it cannot have. A lock whose PID is gone is taken over.
class PortLock {
public:
    PortLock() = default;
    ~PortLock() { release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // 0 when the lock is ours (or no lock folder can be written: the port's
    // own flock still guards it), EBUSY with the holder set when another
    // process has it. `folder` empty: the usual one.
    int take(const std::string& device_path, const std::string& folder = {});
    void release();
    const PortHolder& holder() const { return holder_; }
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
    PortHolder holder_;
};

// The folder lock files go to; empty when none can be written.
std::string lock_folder();
// "LCK..ttyUSB0" for /dev/ttyUSB0 and the links leading to it; "LCK..pts_3"
// for /dev/pts/3.
std::string lock_file_name(const std::string& device_path);
// "torem (PID 1234)", or "PID 1234" when the program is not known.
std::string holder_text(const PortHolder& holder);
