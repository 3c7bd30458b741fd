#include "support/scratch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string TempDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::runtime_error Failure(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

// True when the lock file at path exists and no process holds its lock.
bool Unlocked(const fs::path& lock)
{
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// Removes what killed runs left: folders of this user's, older than a
// minute (a new folder takes its lock within moments), whose lock is free.
void SweepLeftovers(const fs::path& tmp)
{
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp, error)) {
        struct stat info = {};
        if (entry.path().filename().string().rfind("cellgarth2-", 0) != 0) continue;
        if (stat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) continue;
        if (now - entry.last_write_time(error) < std::chrono::minutes(1) || error) continue;
        if (Unlocked(entry.path() / ".lock")) fs::remove_all(entry.path(), error);
    }
}

// The process's folder, locked while it lives and removed at exit by the
// process that made it (not by a forked death-test child that exits).
struct Root {
    Root()
    {
        const std::string tmp = TempDirectory();
        SweepLeftovers(tmp);
        std::string pattern = tmp + "/cellgarth2-test.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw Failure("cannot make a scratch folder under " + tmp + " (TMPDIR)");
        path = pattern;
        lock = open((path + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) throw Failure("cannot lock " + path + "/.lock");
    }
    ~Root()
    {
        if (getpid() != owner) return;
        std::error_code ignored;
        fs::remove_all(path, ignored);
        close(lock);
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    std::string path;
    int lock = -1;
    pid_t owner = getpid();
};

} // namespace

const std::string& ScratchRoot()
{
    static const Root root;
    return root.path;
}

std::string ScratchFile(const std::string& tag)
{
    std::string path = ScratchRoot() + "/" + tag + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) throw Failure("cannot make a scratch file in " + ScratchRoot());
    close(fd);
    return path;
}

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = ScratchRoot() + "/test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw Failure("cannot make a scratch folder in " + ScratchRoot());
    path = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}
