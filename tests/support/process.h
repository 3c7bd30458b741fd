// A child process for the program-level tests: started with its own
// arguments and environment, its standard output and error kept in files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

class Child {
public:
    struct Options {
        std::vector<std::string> args;                                 // after the program's own path
        std::map<std::string, std::optional<std::string>> environment; // a value sets, nullopt removes
        std::string directory;                                         // working directory; empty: the test's
        int passFd = -1;                                               // handed to the child as descriptor 3
        bool underTest = true;                                         // false for helpers such as the X server
    };

    Child(const std::string& path, const Options& options);
    ~Child(); // a child still running is killed
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid; }
    bool Running();
    // Waits up to timeout for the child to end; true when it has.
    bool Wait(std::chrono::milliseconds timeout);
    void Signal(int signal) const;

    bool ExitedWith(int code) const;
    std::string Describe() const; // how it ended, for failure messages
    std::string Stdout() const;
    std::string Stderr() const;

private:
    void Start(const std::string& path, const Options& options);
    void Release();

    pid_t pid = -1;
    int status = 0;
    bool ended = false;
    std::string outPath;
    std::string errPath;
};

// The whole content of a file.
std::string ReadFile(const std::string& path);
