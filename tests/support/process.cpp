#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

std::string TempPath(const char* tag)
{
    std::string path = std::string("/tmp/cellgarth2-") + tag + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    return path;
}

} // namespace

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Child::Child(const std::string& path, const Options& options) : outPath(TempPath("out")), errPath(TempPath("err"))
{
    std::map<std::string, std::optional<std::string>> changes = options.environment;
    // Libraries the test run asks to keep loaded in every program under test
    // (the sanitizer run keeps the GL driver mapped until exit this way, so
    // that LeakSanitizer can name it).
    const char* extra = std::getenv("CELLGARTH_TEST_PRELOAD");
    if (options.underTest && extra != nullptr && *extra != '\0') {
        auto& preload = changes["LD_PRELOAD"];
        preload = preload ? *preload + ":" + extra : std::string(extra);
    }
    std::vector<std::string> env;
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
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_TRUNC, 0);
    if (options.passFd >= 0) posix_spawn_file_actions_adddup2(&actions, options.passFd, 3);
    if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(failed));
}

Child::~Child()
{
    if (Running()) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    unlink(outPath.c_str());
    unlink(errPath.c_str());
}

bool Child::Running()
{
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return !ended;
}

bool Child::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Child::Signal(int signal) const { kill(pid, signal); }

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
