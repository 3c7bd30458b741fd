// The C++ tests' scratch folders (support/scratch.h), through a process that
// makes one (cellgarth2_scratch_probe) under a TMPDIR of the test's: a
// failure to make it names the reason; each process's folder is its own,
// locked while it lives and removed when it ends; and what killed runs left
// is swept, while a folder that a live run holds, or that is no scratch
// folder, is not.
#include "support/process.h"
#include "support/scratch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The probe run with TMPDIR set to tmp, ended. In a cross build it runs
// under the emulator (SCRATCH_PROBE_EMULATOR), as the tests themselves do.
struct Probe {
    explicit Probe(const std::string& tmp) : child(Command(), Options(tmp))
    {
        ended = child.Wait(std::chrono::seconds(20));
    }
    static std::string Command()
    {
        const std::string emulator = SCRATCH_PROBE_EMULATOR;
        return emulator.empty() ? SCRATCH_PROBE_PATH : emulator;
    }
    static Child::Options Options(const std::string& tmp)
    {
        Child::Options options;
        if (!std::string(SCRATCH_PROBE_EMULATOR).empty()) options.args.emplace_back(SCRATCH_PROBE_PATH);
        options.environment["TMPDIR"] = tmp;
        return options;
    }
    // The folder it printed, without the line's end.
    std::string Folder() const
    {
        std::string out = child.Stdout();
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    Child child;
    bool ended = false;
};

// A folder of the test's own, for the probe's TMPDIR.
fs::path FolderOf(const ScratchDirectory& scratch) { return fs::path(scratch.File("x")).parent_path(); }

} // namespace

TEST(Scratch, FailsWithTheReasonWhenNoFolderCanBeMade)
{
    ScratchDirectory here;
    const std::string missing = (FolderOf(here) / "no-such-folder").string();
    Probe probe(missing);
    ASSERT_TRUE(probe.ended);
    EXPECT_TRUE(probe.child.ExitedWith(2)) << probe.child.Describe();
    EXPECT_EQ(probe.child.Stderr(),
              "cannot make a scratch folder under " + missing + " (TMPDIR): No such file or directory\n");
}

TEST(Scratch, EachProcessHasItsOwnFolderLockedWhileItLivesAndRemovedAtItsEnd)
{
    const std::string& root = ScratchRoot();
    ASSERT_TRUE(fs::is_directory(root));
    // Another open of its lock cannot take it while this process lives.
    const int fd = open((root + "/.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << root << "/.lock is not held";
    close(fd);

    ScratchDirectory test;
    EXPECT_EQ(FolderOf(test).parent_path(), fs::path(root)) << "a test's folder is not in the process's";

    Probe probe(FolderOf(test).string());
    ASSERT_TRUE(probe.ended);
    ASSERT_TRUE(probe.child.ExitedWith(0)) << probe.child.Describe() << ": " << probe.child.Stderr();
    const fs::path childs = probe.Folder();
    EXPECT_EQ(childs.parent_path(), FolderOf(test)) << "the probe's folder is not under its TMPDIR";
    EXPECT_EQ(childs.filename().string().rfind("cellgarth2-test.", 0), 0U) << childs;
    EXPECT_FALSE(fs::exists(childs)) << "the probe's folder " << childs << " is left after it ended";
}

TEST(Scratch, SweepsWhatKilledRunsLeftAndNothingThatLives)
{
    ScratchDirectory base;
    const fs::path tmp = FolderOf(base);
    auto make = [&](const std::string& name, bool lockFile) {
        fs::path dir = tmp / name;
        fs::create_directory(dir);
        if (lockFile) std::ofstream(dir / ".lock").put('\n');
        return dir;
    };
    const fs::path left = make("cellgarth2-test.left", true);
    const fs::path held = make("cellgarth2-test.held", true);
    const fs::path fresh = make("cellgarth2-test.fresh", true);
    const fs::path other = make("other-folder", true);
    const fs::path noLock = make("cellgarth2-test.nolock", false);
    // This process holds the lock of one, as a live run would.
    const int fd = open((held / ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const fs::path& dir : {left, held, other, noLock}) fs::last_write_time(dir, old);

    Probe probe(tmp.string());
    close(fd);
    ASSERT_TRUE(probe.ended);
    ASSERT_TRUE(probe.child.ExitedWith(0)) << probe.child.Describe() << ": " << probe.child.Stderr();
    EXPECT_FALSE(fs::exists(left)) << "an old folder whose lock is free is left";
    EXPECT_TRUE(fs::exists(held)) << "a folder whose lock is held was removed";
    EXPECT_TRUE(fs::exists(fresh)) << "a folder made within the minute was removed";
    EXPECT_TRUE(fs::exists(other)) << "a folder that is no scratch folder was removed";
    EXPECT_TRUE(fs::exists(noLock)) << "a folder with no lock file was removed";
}
