// The real program in a real X server: its window, what it shows, and how it ends.
#include "support/process.h"
#include "support/xdisplay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class Program : public testing::Test {
protected:
    // Starts the program on the test's own X server and waits for its window.
    void Start(std::vector<std::string> args = {})
    {
        Child::Options options;
        options.args = std::move(args);
        options.environment = {{"DISPLAY", display.Name()},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"SDL_RENDER_DRIVER", std::nullopt},
                               {"SDL_VIDEO_DUMMY_SAVE_FRAMES", std::nullopt}};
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

TEST_F(Program, OpensA640By480WindowShowingOpaqueBlack)
{
    Start();
    int width = 0;
    int height = 0;
    display.Size(window, width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    const std::vector<std::uint32_t> shown = display.Capture(window, kWidth, kHeight);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kWidth * kHeight));
    for (std::size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(shown[i], 0xFF000000u) << "pixel " << i;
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
