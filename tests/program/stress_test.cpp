// The real program under strain: memcheck, a long run past the finished
// picture with its memory watched, and in the sanitizer build a planted leak
// that the leak checker must report.
#include "harness/literal_field.h"
#include "support/frame_compare.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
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

TEST_F(Stress, ALongRunKeepsItsMemoryFlatAndItsFinishedPicture)
{
    Launch launch;
    launch.environment["SHIM_DELAY_MS"] = "1";
    ASSERT_NO_FATAL_FAILURE(Start(launch));
    std::vector<long> resident;
    for (const long frames : {200L, 600L, 1000L, 1400L}) {
        ASSERT_TRUE(WaitForPresents(frames, 120s));
        long kib = 0;
        ASSERT_TRUE(ResidentKiB(kib));
        resident.push_back(kib);
        if (frames >= 1000) {
            EXPECT_TRUE(SameFrame(Capture(), FinishedPicture(), kFieldWidth, "long-run-" + std::to_string(frames)));
        }
    }
#ifndef CELLGARTH_SANITIZE
    // AddressSanitizer holds freed blocks back on purpose, so the resident
    // size means something only in the ordinary build.
    const auto [low, high] = std::minmax_element(resident.begin(), resident.end());
    EXPECT_LE(*high - *low, 1024) << "resident memory from frame 200 to 1400 (KiB): " << resident[0] << ", "
                                  << resident[1] << ", " << resident[2] << ", " << resident[3];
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
