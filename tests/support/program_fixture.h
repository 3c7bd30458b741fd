// Starting the real program in tests: one launcher for every video driver,
// with the preloaded test shim fixing its clock (and so its seeds), and a
// fixture that runs it on a private X server, as a user would.
#pragma once

#include "harness/literal_field.h"
#include "harness/shim/trace.h"
#include "support/process.h"
#include "support/scratch.h"
#include "support/tools.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// The calendar time the shim hands the program, and so its seeds.
constexpr unsigned kSeedTime = CELLGARTH_SEED_TIME;

// The picture the program shows once its regions tile the window.
inline const Frame& FinishedPicture()
{
    static const Frame finished = ModelFrame(SeedsFor(kSeedTime), 1e7f, BlackFrame());
    return finished;
}

// How a test starts the program.
struct Launch {
    // SDL_VIDEODRIVER. "x11" needs display; "dummy" comes with SDL's software
    // renderer, since the dummy driver has no accelerated one.
    std::string driver = "dummy";
    std::string display;              // DISPLAY, for x11
    std::vector<std::string> args;    // the program's arguments
    std::vector<std::string> wrapper; // a command the program runs under, such as valgrind
    std::string directory;            // its working directory; empty: the test's
    // The shim's settings (SHIM_DELAY_MS, SHIM_FAIL, ...) and any other
    // variable; a nullopt value removes it. The clock is fixed unless
    // SHIM_SEED_TIME is removed here.
    std::map<std::string, std::optional<std::string>> environment;
};

inline std::unique_ptr<Child> StartProgram(const Launch& launch)
{
    Child::Options options;
    options.environment = {{"SDL_VIDEODRIVER", launch.driver},
                           {"SDL_RENDER_DRIVER", std::nullopt},
                           {"SDL_VIDEO_DUMMY_SAVE_FRAMES", std::nullopt},
                           {"DISPLAY", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"LD_PRELOAD", std::filesystem::path(SHIM_PATH).filename().string()},
                           {"SHIM_SEED_TIME", std::to_string(kSeedTime)}};
    // The loader splits LD_PRELOAD at spaces as well as colons, so the shim
    // is named by its file name and found through LD_LIBRARY_PATH, which is
    // split at colons only: a build tree whose path has spaces works.
    const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
    options.environment["LD_LIBRARY_PATH"] =
        std::filesystem::path(SHIM_PATH).parent_path().string() +
        (libraryPath != nullptr && *libraryPath != '\0' ? std::string(":") + libraryPath : "");
    if (launch.driver == "dummy") options.environment["SDL_RENDER_DRIVER"] = "software";
    if (!launch.display.empty()) options.environment["DISPLAY"] = launch.display;
    for (const auto& [name, value] : launch.environment) options.environment[name] = value;
    options.directory = launch.directory;
    std::string path = CELLGARTH2_PATH;
    if (!launch.wrapper.empty()) {
        path = launch.wrapper.front();
        options.args.assign(launch.wrapper.begin() + 1, launch.wrapper.end());
        options.args.push_back(CELLGARTH2_PATH);
    }
    options.args.insert(options.args.end(), launch.args.begin(), launch.args.end());
    return std::make_unique<Child>(path, options);
}

// Waits until the shim's presents file counts at least count frames; fails
// at once when the program has ended, and after the timeout otherwise.
inline testing::AssertionResult WaitForPresentsIn(Child& program, const std::string& presentsFile, long count,
                                                  std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    long shown = 0;
    while (shown < count) {
        if (!program.Running())
            return testing::AssertionFailure()
                   << "the program " << program.Describe() << " after " << shown << " of " << count << " frames\n"
                   << program.Stdout() << program.Stderr();
        if (std::chrono::steady_clock::now() > deadline)
            return testing::AssertionFailure()
                   << "only " << shown << " of " << count << " frames in " << timeout.count() << " s";
        std::this_thread::sleep_for(10ms);
        std::ifstream(presentsFile) >> shown;
    }
    return testing::AssertionSuccess();
}

// Every test starts the program with ASSERT_NO_FATAL_FAILURE(Start(...)), so
// that a failed start ends the test at once instead of going on without a window.
class ProgramOnX : public testing::Test {
protected:
    // Each test has an X server of its own, which needs Xvfb.
    void SetUp() override
    {
        SKIP_WITHOUT_TOOL(XVFB_PATH, "Xvfb");
        display = std::make_unique<VirtualDisplay>();
    }

    // Starts the program on this test's X server with launch's other
    // settings, and waits for its first frame and its window.
    void Start(Launch launch, std::chrono::seconds windowTimeout = 20s)
    {
        launch.driver = "x11";
        launch.display = display->Name();
        launch.environment.insert(
            {{"SHIM_PRESENTS_FILE", presentsFile}, {"SHIM_TRACE_FILE", traceFile}, {"SHIM_CREATED_FILE", createdFile}});
        program = StartProgram(launch);
        // SDL may replace its first window when the renderer needs OpenGL;
        // once a frame is presented the window is the one that stays.
        ASSERT_TRUE(WaitForPresents(1, windowTimeout));
        window = display->WaitForWindow("Cellgarth 2", 5s, [this] { return program->Running(); });
        ASSERT_NE(window, 0u) << "no window titled \"Cellgarth 2\"; the program " << program->Describe() << "\n"
                              << program->Stdout() << program->Stderr();
    }
    void Start() { Start(Launch{}); }

    // Waits for the program to end and checks that it ended well and quietly.
    void ExpectCleanExit(std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        ASSERT_TRUE(program->Wait(timeout)) << "the program did not end";
        EXPECT_TRUE(program->ExitedWith(0)) << program->Describe() << "\n" << program->Stderr();
        EXPECT_EQ(program->Stdout(), "");
    }

    Frame Capture() { return display->Capture(window, kFieldWidth, kFieldHeight); }

    // Captures until the window shows expected, the program ends or the
    // timeout passes; returns the last capture.
    Frame WaitForFrame(const Frame& expected, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        Frame shown = Capture();
        while (shown != expected && program->Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            shown = Capture();
        }
        return shown;
    }

    // How many frames the program has presented so far.
    long Presents() const
    {
        std::ifstream in(presentsFile);
        long count = 0;
        in >> count;
        return count;
    }

    // Waits until at least count frames are presented (see WaitForPresentsIn).
    testing::AssertionResult WaitForPresents(long count, std::chrono::seconds timeout) const
    {
        return WaitForPresentsIn(*program, presentsFile, count, timeout);
    }

    // The calls the program made so far (see the shim's SHIM_TRACE_FILE).
    std::vector<TracedCall> Trace() const { return ReadTrace(traceFile); }

    // The trace shows one poll a frame, and ahead of the one that took the
    // quit request, at least as many polls taking a pointer motion and a key
    // press as were sent. (Entering the window may add one motion of SDL's.)
    testing::AssertionResult TookEachSentEventAFrameAheadOfTheQuit(long moves, long keyPresses) const
    {
        long motions = 0;
        long keyDowns = 0;
        bool polledThisFrame = false;
        for (const TracedCall& c : Trace()) {
            if (c.call == "SDL_RenderPresent") polledThisFrame = false;
            if (c.call.rfind("SDL_PollEvent", 0) != 0) continue;
            if (polledThisFrame) return testing::AssertionFailure() << "two polls in one frame";
            polledThisFrame = true;
            if (c.call == "SDL_PollEvent quit") {
                if (motions >= moves && keyDowns >= keyPresses) return testing::AssertionSuccess();
                return testing::AssertionFailure()
                       << "ahead of the quit, " << motions << " pointer motions and " << keyDowns
                       << " key presses were taken, of " << moves << " and " << keyPresses << " sent";
            }
            if (c.call == "SDL_PollEvent motion") ++motions;
            if (c.call == "SDL_PollEvent keydown") ++keyDowns;
        }
        return testing::AssertionFailure() << "no poll took the quit request";
    }

    // What SDL answered about each window, renderer and texture the program
    // made (see the shim's SHIM_CREATED_FILE), one line each.
    std::vector<std::string> Created() const
    {
        std::vector<std::string> lines;
        std::ifstream in(createdFile);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The memory the program holds of its own in KiB, from /proc: its
    // anonymous pages, resident (RssAnon) or swapped out (VmSwap). That is its
    // heap, its stacks and its anonymous maps, such as the GL driver's
    // buffers; not the pages of the files it maps, its libraries', which the
    // kernel drops under memory pressure and reads back when they are used,
    // nor shared memory. A failure says why it could not be read.
    testing::AssertionResult AnonymousKiB(long& kib) const
    {
        const std::string path = "/proc/" + std::to_string(program->Pid()) + "/status";
        std::ifstream status(path);
        if (!status) return testing::AssertionFailure() << "cannot open " << path;
        std::optional<long> resident;
        std::optional<long> swapped;
        std::string field;
        long value = 0;
        while (status >> field) {
            if (field == "RssAnon:" && status >> value) resident = value;
            if (field == "VmSwap:" && status >> value) swapped = value;
        }
        if (!resident || !swapped)
            return testing::AssertionFailure() << "no anonymous memory (RssAnon and VmSwap) in " << path;
        kib = *resident + *swapped;
        return testing::AssertionSuccess();
    }

    ScratchDirectory scratch;
    const std::string presentsFile = scratch.File("presents");
    const std::string traceFile = scratch.File("trace");
    const std::string createdFile = scratch.File("created");
    // Made in SetUp, where Xvfb is there (a pointer, which clang-tidy 19 does
    // not hold to a check before every use, as it does an optional).
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<Child> program;
    XWindowId window = 0;
};
