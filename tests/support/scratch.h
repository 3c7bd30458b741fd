// Scratch folders for the tests' files, under $TMPDIR (/tmp where unset).
// Each test process makes one folder of its own on first use, holds a lock
// on it while it lives and removes it at its end; each test's folders and
// its children's output files go inside it. A process killed where it
// cannot clean up (ctest's timeout) leaves its folder unlocked, and the next
// test process removes such folders of the user's, as the shell harness does.
#pragma once

#include <string>

// The process's scratch folder. Throws std::runtime_error, with the reason,
// when it cannot be made, so that the test using it fails saying why.
const std::string& ScratchRoot();

// A new empty file in the process's scratch folder, with tag in its name.
std::string ScratchFile(const std::string& tag);

// A folder of its own for one test's files, in the process's scratch
// folder, removed with it.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};
