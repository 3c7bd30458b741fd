// The real program in a real X server: its window, what it shows, and how it ends.
#include "support/frame_compare.h"
#include "support/literal_field.h"
#include "support/program_fixture.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = kFieldWidth;
constexpr int kHeight = kFieldHeight;

// A key's value in the installed desktop entry; empty when it has none.
std::string DesktopEntryValue(const std::string& key)
{
    std::ifstream entry(DESKTOP_ENTRY);
    std::string line;
    while (std::getline(entry, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

using Program = ProgramOnX;

TEST_F(Program, OpensA640By480WindowShowingTheModelsFrameDuringGrowth)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    int width = 0;
    int height = 0;
    ASSERT_TRUE(display.Size(window, width, height)) << "the window has gone";
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    // Docks and window lists match the window to its desktop entry by this class.
    EXPECT_EQ(display.WindowClass(window), DesktopEntryValue("StartupWMClass"));

    // Stopped in its pause a few frames in, the program has presented a whole
    // frame and started no other, so the window holds exactly that frame.
    ASSERT_TRUE(WaitForPresents(5, 20s));
    long presented = 0;
    for (int attempt = 0; attempt < 50 && presented == 0; ++attempt) {
        program->Signal(SIGSTOP);
        std::this_thread::sleep_for(20ms); // the stop takes effect
        const std::vector<TracedCall> trace = Trace();
        if (!trace.empty() && trace.back().call.rfind("SDL_Delay", 0) == 0)
            presented = std::count_if(trace.begin(), trace.end(),
                                      [](const TracedCall& c) { return c.call == "SDL_RenderPresent"; });
        else
            program->Signal(SIGCONT);
    }
    ASSERT_GT(presented, 0) << "the program was never caught in its pause";
    const Frame shown = Capture();
    program->Signal(SIGCONT);
    EXPECT_TRUE(SameFrame(shown, ModelFrame(SeedsFor(kFixedTime), static_cast<float>(presented), BlackFrame()), kWidth,
                          "growth-frame-" + std::to_string(presented)));
    EXPECT_LT(presented, 300) << "the picture was expected to be still growing";
    display.RequestClose(window);
    ExpectCleanExit();
}

TEST_F(Program, TheFinishedPictureEqualsTheModelPixelForPixel)
{
    Launch launch;
    launch.delayMs = "1"; // the picture completes in seconds
    ASSERT_NO_FATAL_FAILURE(Start(launch));
    EXPECT_TRUE(SameFrame(WaitForFrame(FinishedPicture(), 90s), FinishedPicture(), kWidth, "finished-picture"));
    display.RequestClose(window);
    ExpectCleanExit();
}

struct CloseCase {
    const char* label;
    std::vector<std::string> args;
    int inputAhead; // pointer moves and key taps sent just before the close request
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.label; }

class CloseRequest : public Program, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRequest, EndsTheProgramWithStatusZeroAndNoOutput)
{
    const CloseCase& c = GetParam();
    Launch launch;
    launch.args = c.args;
    ASSERT_NO_FATAL_FAILURE(Start(launch));
    for (int i = 0; i < c.inputAhead; ++i) {
        display.MovePointer(window, 100 + i % 300, 100 + i % 200);
        if (i % 4 == 0) display.TapKey(i % 8 == 0 ? "Escape" : "a");
    }
    display.RequestClose(window);
    ExpectCleanExit();
    // Every pointer move reached the queue and took a frame's poll before the
    // close request did; the keys add more.
    EXPECT_TRUE(TookOneEventAFrameAheadOfTheQuit(c.inputAhead));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseRequest,
    testing::Values(CloseCase{"Plain", {}, 0}, CloseCase{"InputQueuedAhead", {}, 40},
                    CloseCase{"WithArguments", {"--help", "-v", "some file.png", std::string(4096, 'x')}, 0},
                    CloseCase{"ArgumentsAndInput", {"--quit", "-"}, 12}),
    [](const testing::TestParamInfo<CloseCase>& param) { return std::string(param.param.label); });

TEST_F(Program, SigtermEndsItThroughTheQuitPath)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    program->Signal(SIGTERM);
    ExpectCleanExit();
}

// Every frame the program presents on SDL's dummy driver, saved as BMP files.
class DummyFrames : public testing::Test {
protected:
    void SetUp() override
    {
        char path[] = "/tmp/cellgarth2-frames-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        directory = path;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string FramePath(int n) const
    {
        char name[64];
        std::snprintf(name, sizeof name, "/SDL_window1-%08d.bmp", n);
        return directory + name;
    }

    Frame LoadFrame(int n) const
    {
        Frame frame;
        SDL_Surface* loaded = SDL_LoadBMP(FramePath(n).c_str());
        if (loaded == nullptr) return frame;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
        SDL_FreeSurface(loaded);
        for (int y = 0; y < argb->h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                     static_cast<std::ptrdiff_t>(y) * argb->pitch);
            for (int x = 0; x < argb->w; ++x) frame.push_back(row[x] | 0xFF000000u);
        }
        SDL_FreeSurface(argb);
        return frame;
    }

    std::string directory;
};

TEST_F(DummyFrames, EachOfTheFirstFramesIsTheModelsFrameForItsRadius)
{
    constexpr int kFrames = 12;
    Child::Options options;
    options.directory = directory;
    options.environment = {{"SDL_VIDEODRIVER", "dummy"},
                           {"SDL_RENDER_DRIVER", "software"},
                           {"SDL_VIDEO_DUMMY_SAVE_FRAMES", "1"},
                           {"LD_PRELOAD", SHIM_PATH},
                           {"SHIM_TIME", std::to_string(kFixedTime)}};
    Child program(CELLGARTH2_PATH, options);
    // The frame after the last one compared must exist, so that the last is complete.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(FramePath(kFrames + 1)) && program.Running() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(std::filesystem::exists(FramePath(kFrames + 1)))
        << "frame " << kFrames + 1 << " was not saved; the program " << program.Describe() << "\n"
        << program.Stdout();
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.Wait(20s));
    EXPECT_TRUE(program.ExitedWith(0)) << program.Describe() << "\n" << program.Stderr();

    const CSeeds seeds = SeedsFor(kFixedTime);
    for (int n = 1; n <= kFrames; ++n)
        EXPECT_TRUE(SameFrame(LoadFrame(n), ModelFrame(seeds, static_cast<float>(n), BlackFrame()), kWidth,
                              "dummy-frame-" + std::to_string(n)));
}

} // namespace
