// The real program: in a real X server its window, what it shows and how it
// ends; on SDL's dummy driver its first frames one by one.
#include "harness/literal_field.h"
#include "support/frame_compare.h"
#include "support/program_fixture.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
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
    ASSERT_TRUE(display->Size(window, width, height)) << "the window has gone";
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    // Docks and window lists match the window to its desktop entry by this class.
    EXPECT_EQ(display->WindowClass(window), DesktopEntryValue("StartupWMClass"));
    // What SDL says of what the program made: a shown window of fixed size,
    // not full-screen; an accelerated renderer that does not wait for the
    // display; and a static ARGB8888 texture of the window's size.
    EXPECT_EQ(Created(),
              (std::vector<std::string>{"window 640x480 shown fixed windowed", "renderer accelerated novsync",
                                        "texture SDL_PIXELFORMAT_ARGB8888 static 640x480"}));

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
    EXPECT_TRUE(SameFrame(shown, ModelFrame(SeedsFor(kSeedTime), static_cast<float>(presented), BlackFrame()), kWidth,
                          "growth-frame-" + std::to_string(presented)));
    EXPECT_LT(presented, 300) << "the picture was expected to be still growing";
    display->RequestClose(window);
    ExpectCleanExit();
}

struct CloseCase {
    const char* label = nullptr;
    std::vector<std::string> args;
    int inputAhead = 0; // pointer moves sent just before the close request, with a key tap every fourth
    std::chrono::seconds closeTimeout = std::chrono::seconds(30);
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.label; }

// Many long arguments, some of them shaped like options, shell code or
// format directives.
std::vector<std::string> ManyLongArguments()
{
    std::vector<std::string> args;
    args.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        args.push_back(i % 2 == 0 ? std::string(1000, static_cast<char>('a' + i % 26))
                                  : "--option=\"$(touch /tmp/x)\";%s%n\\" + std::to_string(i));
    return args;
}

class CloseRequest : public Program, public testing::WithParamInterface<CloseCase> {};

// Whatever the arguments, the program shows the model's finished picture;
// whatever input is queued ahead of the close request, each event takes one
// frame's poll, and then the close ends it with status 0 and no output.
TEST_P(CloseRequest, EndsTheProgramWithStatusZeroAndNoOutputAfterTheFinishedPicture)
{
    const CloseCase& c = GetParam();
    Launch launch;
    launch.args = c.args;
    launch.environment["SHIM_DELAY_MS"] = "1"; // the picture completes in seconds
    ASSERT_NO_FATAL_FAILURE(Start(launch));
    EXPECT_TRUE(
        SameFrame(WaitForFrame(FinishedPicture(), 90s), FinishedPicture(), kWidth, std::string("finished-") + c.label));
    const char* const keys[] = {"a", "Escape", "space", "Return", "q", "F1"};
    long taps = 0;
    for (int i = 0; i < c.inputAhead; ++i) {
        display->MovePointer(window, 50 + i * 7 % 540, 40 + i * 13 % 400);
        if (i % 4 == 0) {
            display->TapKey(keys[i / 4 % 6]);
            ++taps;
        }
    }
    display->RequestClose(window);
    ExpectCleanExit(c.closeTimeout);
    // Every pointer move and key press reached the queue and took a frame's
    // poll before the close request did.
    EXPECT_TRUE(TookEachSentEventAFrameAheadOfTheQuit(c.inputAhead, taps));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseRequest,
    testing::Values(CloseCase{"Plain", {}, 0}, CloseCase{"InputQueuedAhead", {}, 40},
                    CloseCase{"AFloodOfInput", {}, 3000, std::chrono::seconds(120)},
                    CloseCase{"WithArguments", {"--help", "-v", "some file.png", std::string(4096, 'x')}, 0},
                    CloseCase{"ArgumentsAndInput", {"--quit", "-"}, 12},
                    CloseCase{"ManyLongArguments", ManyLongArguments(), 0}),
    [](const testing::TestParamInfo<CloseCase>& param) { return std::string(param.param.label); });

// A termination signal, SIGTERM or SIGINT (as the man page promises), ends
// the program as closing its window does: SDL turns it into the quit event,
// which a poll takes, and everything is released before it ends with status
// 0, as the trace shows.
struct SignalCase {
    const char* label;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.label; }

class TerminationSignal : public Program, public testing::WithParamInterface<SignalCase> {};

TEST_P(TerminationSignal, EndsItThroughTheQuitPath)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    program->Signal(GetParam().signal);
    ExpectCleanExit();
    const std::vector<std::string> calls = CallNames(Trace());
    const auto quit = std::find(calls.begin(), calls.end(), "SDL_PollEvent quit");
    ASSERT_NE(quit, calls.end()) << "no poll took the quit request";
    const std::vector<std::string> release = {"delete[]", "SDL_DestroyTexture", "SDL_DestroyRenderer",
                                              "SDL_DestroyWindow", "SDL_Quit"};
    ASSERT_GE(calls.end() - quit, static_cast<std::ptrdiff_t>(release.size()));
    EXPECT_TRUE(std::equal(release.begin(), release.end(), calls.end() - static_cast<std::ptrdiff_t>(release.size())))
        << "after the quit it did not release everything in the reverse order of creation; its last call was "
        << calls.back();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal,
                         testing::Values(SignalCase{"Sigterm", SIGTERM}, SignalCase{"Sigint", SIGINT}),
                         [](const testing::TestParamInfo<SignalCase>& param) {
                             return std::string(param.param.label);
                         });

// The first frames on SDL's dummy driver, one by one: each presented window
// saved as a BMP file, and each buffer uploaded to the texture as the test
// shim keeps it.
class DummyFrames : public testing::Test {
protected:
    // The dummy driver names each saved frame SDL_windowID-N.bmp, N in eight
    // digits, after the window's ID, which SDL chooses: SDL 2 gives the first
    // window 1, SDL 3 a later number, as its displays take theirs from the
    // same count. The program makes one window, so the saved frames are
    // found by their number and must all be that one window's.
    std::string FramePath(int n) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "-%08d.bmp", n);
        return scratch.File(window + name);
    }

    // "SDL_windowID" where name is SDL_windowID-N.bmp (ID digits, N eight of
    // them), empty otherwise.
    static std::string SavedFramesWindow(const std::string& name)
    {
        const std::string prefix = "SDL_window";
        const std::size_t dash = name.find('-');
        if (name.rfind(prefix, 0) != 0 || dash == std::string::npos || name.size() != dash + 13 ||
            name.compare(dash + 9, 4, ".bmp") != 0)
            return "";
        if (!Digits(name.substr(prefix.size(), dash - prefix.size())) || !Digits(name.substr(dash + 1, 8))) return "";
        return name.substr(0, dash);
    }
    static bool Digits(const std::string& text)
    {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    }

    // Sets window to the "SDL_windowID" that the saved frames' names begin
    // with, and fails where they name more than one window. Leaves it as it
    // is while none is saved.
    void FindSavedWindow()
    {
        std::set<std::string> windows;
        for (const auto& file : std::filesystem::directory_iterator(scratch.File(""))) {
            const std::string saved = SavedFramesWindow(file.path().filename().string());
            if (!saved.empty()) windows.insert(saved);
        }
        if (windows.size() > 1) {
            std::string names;
            for (const std::string& name : windows) names += " " + name;
            FAIL() << "frames of more than one window were saved:" << names;
        }
        if (!windows.empty()) window = *windows.begin();
    }

    // A saved window, with the opaque alpha that a BMP does not keep; empty
    // (and a failure) when it cannot be read.
    Frame LoadWindow(int n) const
    {
        Frame frame;
        SDL_Surface* loaded = SDL_LoadBMP(FramePath(n).c_str());
        if (loaded == nullptr) {
            ADD_FAILURE() << "cannot load " << FramePath(n) << ": " << SDL_GetError();
            return frame;
        }
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
        SDL_FreeSurface(loaded);
        if (argb == nullptr) {
            ADD_FAILURE() << "cannot convert " << FramePath(n) << ": " << SDL_GetError();
            return frame;
        }
        for (int y = 0; y < argb->h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                     std::ptrdiff_t{y} * argb->pitch);
            for (int x = 0; x < argb->w; ++x) frame.push_back(row[x] | 0xFF000000u);
        }
        SDL_FreeSurface(argb);
        return frame;
    }

    // An uploaded buffer, all four channels as the program set them; empty
    // (and a failure) when it is missing or short.
    Frame LoadUpload(int n) const
    {
        const std::string path = scratch.File("upload-" + std::to_string(n) + ".raw");
        std::ifstream in(path, std::ios::binary);
        Frame frame(static_cast<std::size_t>(kWidth) * kHeight);
        const auto bytes = static_cast<std::streamsize>(frame.size() * sizeof frame[0]);
        in.read(reinterpret_cast<char*>(frame.data()), bytes);
        if (in.gcount() != bytes) {
            ADD_FAILURE() << path << " holds " << in.gcount() << " bytes, not " << bytes;
            frame.clear();
        }
        return frame;
    }

    ScratchDirectory scratch;
    std::string window = "SDL_window?";
};

TEST_F(DummyFrames, EachOfTheFirstFramesIsTheModelsFrameForItsRadiusInAllFourChannels)
{
    constexpr int kFrames = 12;
    Launch launch;
    launch.directory = scratch.File("");
    launch.environment = {{"SDL_VIDEO_DUMMY_SAVE_FRAMES", "1"}, {"SHIM_UPLOADS_DIR", scratch.File("")}};
    const std::unique_ptr<Child> program = StartProgram(launch);
    // The frame after the last one compared must exist, so that the last is complete.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(FramePath(kFrames + 1)) && program->Running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        ASSERT_NO_FATAL_FAILURE(FindSavedWindow());
    }
    ASSERT_TRUE(std::filesystem::exists(FramePath(kFrames + 1)))
        << "frame " << kFrames + 1 << " was not saved; the program " << program->Describe() << "\n"
        << program->Stdout() << program->Stderr();
    program->Signal(SIGTERM);
    ASSERT_TRUE(program->Wait(20s));
    EXPECT_TRUE(program->ExitedWith(0)) << program->Describe() << "\n" << program->Stderr();

    // The program starts from opaque black, so every cell it uploads is
    // opaque; what it uploads is compared with the model in all four
    // channels, what the window showed in the three it keeps.
    const CSeeds seeds = SeedsFor(kSeedTime);
    for (int n = 1; n <= kFrames; ++n) {
        const Frame model = ModelFrame(seeds, static_cast<float>(n), BlackFrame());
        EXPECT_TRUE(SameFrame(LoadUpload(n), model, kWidth, "dummy-upload-" + std::to_string(n)));
        EXPECT_TRUE(SameFrame(LoadWindow(n), model, kWidth, "dummy-window-" + std::to_string(n)));
    }
}

} // namespace
