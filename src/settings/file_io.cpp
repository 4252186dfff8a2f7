#include "settings/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <charconv>
#include <cstdlib>

namespace {

// Closes the descriptor when the scope ends, on every path.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting the error that close can carry for written data.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The file a write must replace: the end of a chain of symbolic links, so
// the links themselves survive. A link to a file that does not exist yet
// names the file to create. Relative targets count from the link's folder.
std::string resolve_target(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) return current;
        const std::string next(target, static_cast<std::size_t>(n));
        current = next.front() == '/' ? next : parent_directory(current) + "/" + next;
    }
    return current;
}

std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string parent_directory(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int read_whole_file(const std::string& path, std::string& bytes) {
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (static_cast<std::size_t>(st.st_size) > max_settings_file_size) return EFBIG;

    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > max_settings_file_size) return EFBIG;  // grew while being read
    }
    bytes = std::move(content);
    return 0;
}

namespace {

// Removes temporary files that a save killed before its rename left behind:
// those whose process no longer runs.
void remove_stale_temporaries(const std::string& dir, const std::string& prefix) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - 4) != ".tmp")
            continue;
        const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const auto dash = middle.find('-');
        long pid = 0;
        if (dash == std::string_view::npos ||
            std::from_chars(middle.data(), middle.data() + dash, pid).ec != std::errc{} || pid <= 0)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(d), entry->d_name, 0);
    }
    ::closedir(d);
}

}  // namespace

int write_file_atomically(const std::string& path, std::string_view bytes) {
    const std::string target = resolve_target(path);
    const std::string dir = parent_directory(target);
    const std::string prefix = "." + base_name(target) + ".";
    const std::string stem = dir + "/" + prefix;

    // A file the user made read-only stays as it is: rename() would replace
    // it regardless of its mode. Root may write anything, so the mode itself
    // counts too.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && (::access(target.c_str(), W_OK) != 0 || (old.st_mode & 0222) == 0)) return EACCES;
    remove_stale_temporaries(dir, prefix);

    std::string temp;
    int fd_number = -1;
    for (int attempt = 0; fd_number < 0; ++attempt) {
        temp = stem + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        // Mode 0666 under the umask, as any newly created file; O_EXCL so a
        // stale or foreign file of that name is never written through.
        fd_number = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_number < 0 && (errno != EEXIST || attempt >= 100)) return errno;
    }
    Fd fd(fd_number);

    int err = 0;
    if (exists && ::fchmod(fd.get(), old.st_mode & 07777) != 0) err = errno;
    if (err == 0) err = write_all(fd.get(), bytes);
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    if (const int close_err = fd.close(); err == 0) err = close_err;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    // Makes the rename itself durable; the new content is already safe, so a
    // failure here is not reported.
    Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
    return 0;
}

int make_directories(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const std::string parent = parent_directory(dir);
    if (parent != dir) {
        if (const int err = make_directories(parent)) return err;
    }
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    return 0;
}
