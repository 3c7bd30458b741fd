/*
 * Runs a program as a child process, with its output going to scratch files, and reports how it
 * ended. The constructor forks and executes; Running collects the exit status without blocking,
 * and Wait polls it until a deadline. ExitedWith and Describe only read what was last collected,
 * so call Running or Wait before them. Destruction kills a child still running and deletes both
 * files, so read the output first.
 */
#include "support/process.h"

#include "support/scratch.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// A file descriptor closed when it goes out of scope.
struct Descriptor {
    explicit Descriptor(int opened) : fd(opened) {}
    ~Descriptor()
    {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

} // namespace

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Child::Child(const std::string& path, const Options& options)
{
    // A constructor that throws runs no destructor: whatever was made before
    // the failure is undone here.
    try {
        Start(path, options);
    } catch (...) {
        Release();
        throw;
    }
}

void Child::Start(const std::string& path, const Options& options)
{
    outPath = ScratchFile("out");
    errPath = ScratchFile("err");
    std::map<std::string, std::optional<std::string>> changes = options.environment;
#ifdef CELLGARTH_TEST_PRELOAD
    // Libraries kept loaded in every program under test.
    if (options.underTest) {
        // An entry of "a.so" becomes "a.so:" plus the test libraries; a missing or nullopt entry
        // becomes the test libraries alone.
        auto& preload = changes["LD_PRELOAD"];
        preload = preload ? *preload + ":" + CELLGARTH_TEST_PRELOAD : std::string(CELLGARTH_TEST_PRELOAD);
    }
#endif
    std::vector<std::string> env;
    // Inherited variables named in changes are left out, so a removed one stays absent and a set
    // one does not appear twice.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (changes.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + *value);

    std::vector<std::string> args{path};
    args.insert(args.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // These pointers lead into the strings of args, which must not grow or change before execve.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Opened before the fork: the child may only make async-signal-safe calls.
    const Descriptor in(open("/dev/null", O_RDONLY | O_CLOEXEC));
    // The close-on-exec originals vanish at execve, while the copies dup2 makes stay open.
    const Descriptor out(open(outPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    const Descriptor err(open(errPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (in.fd < 0 || out.fd < 0 || err.fd < 0) throw std::runtime_error("cannot open the child's standard files");
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // The child ends with the test, even when the test process dies first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that.
        if (getppid() != parent) _exit(127);
        dup2(in.fd, STDIN_FILENO);
        dup2(out.fd, STDOUT_FILENO);
        dup2(err.fd, STDERR_FILENO);
        if (options.passFd >= 0) dup2(options.passFd, 3);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
        execve(path.c_str(), argv.data(), envp.data());
        // Reached only when execve fails, so a program that cannot be run shows up as exit status
        // 127, not as an exception.
        _exit(127);
    }
    if (pid < 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(errno));
}

// Ends a child still running and removes its files.
void Child::Release()
{
    // pid stays -1 until a fork succeeds, and kill with -1 would signal every process the user may
    // reach.
    if (pid > 0 && Running()) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ended = true;
    }
    if (!outPath.empty()) unlink(outPath.c_str());
    if (!errPath.empty()) unlink(errPath.c_str());
}

Child::~Child() { Release(); }

bool Child::Running()
{
    // A child can be reaped only once, so ended keeps waitpid from being called again and status
    // from changing.
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return !ended;
}

bool Child::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        // Checked after Running, so even a zero timeout looks at the child once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Child::Signal(int signal) const { kill(pid, signal); }

// Without ended, the initial status of 0 would read as a successful exit.
bool Child::ExitedWith(int code) const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == code; }

std::string Child::Describe() const
{
    if (!ended) return "still running";
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "ended oddly";
}

std::string Child::Stdout() const { return ReadFile(outPath); }

std::string Child::Stderr() const { return ReadFile(errPath); }
