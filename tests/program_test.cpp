// The real program in a real X server: its window, what it shows, and how it ends.
#include "support/frame_compare.h"
#include "support/literal_field.h"
#include "support/process.h"
#include "support/xdisplay.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The calendar time the shim hands the program, and so its seeds.
constexpr unsigned kFixedTime = 1766361600;
const char* const kFixedTimeText = "1766361600";

class Program : public testing::Test {
protected:
    // Starts the program on the test's own X server and waits for its window.
    // The shim fixes the clock, and with it the seeds, and may shorten the
    // pause between frames.
    void Start(std::vector<std::string> args = {}, const char* delayMs = nullptr)
    {
        Child::Options options;
        options.args = std::move(args);
        options.environment = {{"DISPLAY", display.Name()},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"SDL_RENDER_DRIVER", std::nullopt},
                               {"SDL_VIDEO_DUMMY_SAVE_FRAMES", std::nullopt},
                               {"LD_PRELOAD", SHIM_PATH},
                               {"SHIM_TIME", kFixedTimeText}};
        if (delayMs != nullptr) options.environment["SHIM_DELAY_MS"] = delayMs;
        program = std::make_unique<Child>(CELLGARTH2_PATH, options);
        window = display.WaitForWindow("Cellgarth 2", 20s);
        ASSERT_NE(window, 0u) << "no window titled \"Cellgarth 2\"; the program " << program->Describe() << "\n"
                              << program->Stdout() << program->Stderr();
    }

    // Waits for the program to end and checks that it ended well and quietly.
    void ExpectCleanExit(std::chrono::seconds timeout = 30s)
    {
        ASSERT_TRUE(program->Wait(timeout)) << "the program did not end";
        EXPECT_TRUE(program->ExitedWith(0)) << program->Describe() << "\n" << program->Stderr();
        EXPECT_EQ(program->Stdout(), "");
    }

    VirtualDisplay display;
    std::unique_ptr<Child> program;
    XWindowId window = 0;
};

Frame CaptureFrame(VirtualDisplay& display, XWindowId window) { return display.Capture(window, kWidth, kHeight); }

TEST_F(Program, OpensA640By480WindowShowingTheModelsFrameDuringGrowth)
{
    Start();
    int width = 0;
    int height = 0;
    display.Size(window, width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);

    // A capture may fall between two frames' updates; a few are taken and
    // one of them must be a whole frame of the growth.
    const CSeeds seeds = SeedsFor(kFixedTime);
    int matchedRadius = 0;
    for (int attempt = 0; attempt < 5 && matchedRadius == 0; ++attempt) {
        std::this_thread::sleep_for(300ms);
        const Frame shown = CaptureFrame(display, window);
        for (int radius = 1; radius <= 300 && matchedRadius == 0; ++radius)
            if (shown == ModelFrame(seeds, static_cast<float>(radius), BlackFrame())) matchedRadius = radius;
    }
    EXPECT_GT(matchedRadius, 0) << "no capture equals the model's frame for any radius up to 300";
    EXPECT_LT(matchedRadius, 300) << "the picture was expected to be still growing";
    display.RequestClose(window);
    ExpectCleanExit();
}

TEST_F(Program, TheFinishedPictureEqualsTheModelPixelForPixel)
{
    Start({}, "1"); // 1 ms between frames: the picture completes in seconds
    const Frame finished = ModelFrame(SeedsFor(kFixedTime), 1e7f, BlackFrame());
    Frame shown;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < deadline) {
        shown = CaptureFrame(display, window);
        if (shown == finished) break;
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(SameFrame(shown, finished, kWidth, "finished-picture"));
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
    Start(c.args);
    for (int i = 0; i < c.inputAhead; ++i) {
        display.MovePointer(100 + i % 300, 100 + i % 200);
        if (i % 4 == 0) display.TapKey(i % 8 == 0 ? "Escape" : "a");
    }
    display.RequestClose(window);
    ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseRequest,
    testing::Values(CloseCase{"Plain", {}, 0}, CloseCase{"InputQueuedAhead", {}, 40},
                    CloseCase{"WithArguments", {"--help", "-v", "some file.png", std::string(4096, 'x')}, 0},
                    CloseCase{"ArgumentsAndInput", {"--quit", "-"}, 12}),
    [](const testing::TestParamInfo<CloseCase>& param) { return std::string(param.param.label); });

TEST_F(Program, SigtermEndsItThroughTheQuitPath)
{
    Start();
    program->Signal(SIGTERM);
    ExpectCleanExit();
}

} // namespace

namespace {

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
                           {"SHIM_TIME", kFixedTimeText}};
    Child program(CELLGARTH2_PATH, options);
    // The frame after the last one compared must exist, so that the last is complete.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(FramePath(kFrames + 1)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.Wait(20s));
    EXPECT_TRUE(program.ExitedWith(0)) << program.Describe() << "\n" << program.Stderr();

    const CSeeds seeds = SeedsFor(kFixedTime);
    for (int n = 1; n <= kFrames; ++n)
        EXPECT_TRUE(SameFrame(LoadFrame(n), ModelFrame(seeds, static_cast<float>(n), BlackFrame()), kWidth,
                              "dummy-frame-" + std::to_string(n)));
}

} // namespace
