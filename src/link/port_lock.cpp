#include "link/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
constexpr size_t kPidField = 10;  // "%10d\n", as UUCP and its followers write it

bool writable_folder(const char* path) { return path && *path && ::access(path, W_OK | X_OK) == 0; }

pid_t pid_in(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

bool alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// When the process started, in seconds since the epoch; 0 when unknown.
time_t start_time(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat_file, line);
    // The fields after the program's name, which may hold blanks and brackets.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i < 22) continue;
        std::ifstream system_stat("/proc/stat");
        for (std::string word; system_stat >> word;) {
            if (word != "btime") continue;
            long long boot = 0;
            system_stat >> boot;
            return static_cast<time_t>(boot + std::stoll(field) / ::sysconf(_SC_CLK_TCK));
        }
    }
    return 0;
}

// The recorded process, if it is the one that wrote the file: a PID given
// again to a process that started after the file was written is not it.
bool holder_alive(pid_t pid, int fd) {
    if (!alive(pid)) return false;
    struct stat st {};
    const time_t started = start_time(pid);
    return ::fstat(fd, &st) != 0 || started == 0 || started <= st.st_mtime;
}

std::string program_of(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool write_own_pid(int fd) {
    std::string text = std::to_string(::getpid());
    text = std::string(kPidField - std::min(kPidField, text.size()), ' ') + text + "\n";
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}
}  // namespace

std::string lock_folder() {
    if (writable_folder("/run/lock")) return "/run/lock";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return writable_folder(runtime) ? runtime : "";
}

std::string lock_file_name(const std::string& device_path) {
    char resolved[PATH_MAX];
    std::string name = ::realpath(device_path.c_str(), resolved) ? resolved : device_path;
    if (name.rfind("/dev/", 0) == 0) name = name.substr(5);
    for (char& c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

std::string holder_text(const PortHolder& holder) {
    const std::string pid = "PID " + std::to_string(holder.pid);
    return holder.program.empty() ? pid : holder.program + " (" + pid + ")";
}

int PortLock::take(const std::string& device_path, const std::string& folder) {
    release();
    holder_ = {};
    const std::string where = folder.empty() ? lock_folder() : folder;
    if (where.empty()) return 0;
    const std::string path = where + "/" + lock_file_name(device_path);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return 0;  // a folder we may not use: the port's own flock still guards it
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const pid_t recorded = pid_in(fd);
    // Programs that write the file without flock hold it by their live PID.
    if (!locked || (recorded != ::getpid() && holder_alive(recorded, fd))) {
        holder_ = {recorded, recorded > 0 ? program_of(recorded) : std::string()};
        ::close(fd);
        return EBUSY;
    }
    write_own_pid(fd);
    fd_ = fd;
    path_ = path;
    return 0;
}

void PortLock::release() {
    if (fd_ < 0) return;
    // Removed while still locked: nobody takes the old file meanwhile.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}
