// The real program under strain: memcheck, a long run past the finished
// picture with its memory watched, and in the sanitizer build a planted leak
// that the leak checker must report.
#include "harness/literal_field.h"
#include "support/frame_compare.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Stress = ProgramOnX;

#ifndef CELLGARTH_SANITIZE
// Not in the sanitizer build, which memcheck cannot run.
TEST_F(Stress, MemcheckFindsNoInvalidAccessOrUninitialisedUse)
{
    SKIP_WITHOUT_TOOL(VALGRIND_PATH, "valgrind");
    Launch launch;
    const std::string suppressions = std::string("--suppressions=") + VALGRIND_SUPPRESSIONS;
    launch.wrapper = {VALGRIND_PATH,         "--tool=memcheck", "--error-exitcode=97",
                      "--track-origins=yes", "--leak-check=no", suppressions};
    ASSERT_NO_FATAL_FAILURE(Start(launch, 180s));
    ASSERT_TRUE(WaitForPresents(40, 300s));
    display->RequestClose(window);
    ExpectCleanExit(300s);
    EXPECT_NE(program->Stderr().find("ERROR SUMMARY: 0 errors"), std::string::npos) << program->Stderr();
}
#endif

// A leak is growth, so the memory check compares each later reading with
// the one at frame 200, when the window has been up for 200 frames and what
// start-up makes is made, and never fails on memory given back. It reads
// the memory the program holds of its own (see AnonymousKiB): the whole
// resident size also counts the pages of its libraries and of the GL
// driver, which the kernel drops on a loaded machine (13 MiB of them in
// one run) and reads back when they are used. The margin, 1 MiB, allows for
// the allocator's heap moving by a few pages, and is less than one leaked
// 640x480 buffer of 4-byte pixels (1200 KiB). A small steady leak shows
// once it outgrows the margin and the freed memory that the allocator hands
// out first, which is resident already: a leak of 2 KiB a frame shows, one
// of 1 KiB a frame may not.
TEST_F(Stress, ALongRunKeepsItsMemoryFlatAndItsFinishedPicture)
{
    Launch launch;
    launch.environment["SHIM_DELAY_MS"] = "1";
    ASSERT_NO_FATAL_FAILURE(Start(launch));
    const std::vector<long> readAt = {200, 600, 1000, 1400};
    std::vector<long> held;
    for (const long frames : readAt) {
        ASSERT_TRUE(WaitForPresents(frames, 120s));
        long kib = 0;
        ASSERT_TRUE(AnonymousKiB(kib));
        held.push_back(kib);
        if (frames >= 1000) {
            EXPECT_TRUE(SameFrame(Capture(), FinishedPicture(), kFieldWidth, "long-run-" + std::to_string(frames)));
        }
    }
#ifndef CELLGARTH_SANITIZE
    // AddressSanitizer holds freed blocks back on purpose, so the program's
    // memory means something only in the ordinary build.
    constexpr long kMarginKiB = 1024;
    const auto peak = std::max_element(held.begin() + 1, held.end());
    std::string readings;
    for (std::size_t i = 0; i < held.size(); ++i)
        readings += (i == 0 ? "" : ", ") + std::to_string(held[i]) + " at frame " + std::to_string(readAt[i]);
    EXPECT_LE(*peak - held.front(), kMarginKiB)
        << "the program's anonymous memory grew by " << *peak - held.front() << " KiB from frame " << readAt.front()
        << " to frame " << readAt[static_cast<std::size_t>(peak - held.begin())] << " (KiB: " << readings << ")";
#endif
    display->RequestClose(window);
    ExpectCleanExit();
}

#ifdef CELLGARTH_SANITIZE
// The name of the library that holds SDL's own code, as the program loads
// it: libSDL3 where libSDL2 is sdl2-compat, which loads SDL 3 as it is
// itself loaded, and libSDL2 otherwise. The test is linked to the same
// libSDL2 as the program, so its own map of what is loaded says which.
std::string SdlLibrary()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libSDL3.so") != std::string::npos) return "libSDL3";
    return "libSDL2";
}

// The leak checker's suppressions name only what the system's libraries keep:
// a surface the program makes through SDL and never frees is reported.
TEST(LeakCheck, ALeakOfTheProgramsOwnIsReported)
{
    ScratchDirectory scratch;
    const std::string presents = scratch.File("presents");
    Launch launch;
    launch.environment = {{"SHIM_LEAK_SURFACE", "1"}, {"SHIM_PRESENTS_FILE", presents}};
    const std::unique_ptr<Child> program = StartProgram(launch);
    ASSERT_TRUE(WaitForPresentsIn(*program, presents, 3, std::chrono::seconds(30)));
    program->Signal(SIGTERM);
    ASSERT_TRUE(program->Wait(30s));
    EXPECT_TRUE(program->ExitedWith(99)) << program->Describe();
    EXPECT_NE(program->Stderr().find("LeakSanitizer: detected memory leaks"), std::string::npos) << program->Stderr();
    // SDL has no frame pointers, so the stack ends in SDL's library; a
    // suppression of everything allocated there would hide this report.
    EXPECT_NE(program->Stderr().find(SdlLibrary()), std::string::npos)
        << "the report names no frame in " << SdlLibrary() << "\n"
        << program->Stderr();
}
#endif

} // namespace
