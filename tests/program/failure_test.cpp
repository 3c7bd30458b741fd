// The real binary's failure report: for every checked call the running program
// reaches, a failure prints "Error in <operation> : <SDL's text>" and a line
// break on standard output, nothing more, and ends the process with status 1
// at once: the failing call is the last the program makes (the test shim's
// call trace), so nothing is released or destroyed on the way out. Some
// failures are real; the others are injected by the preloaded test shim.
#include "support/program_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

// Sets environment variables for the length of a probe, then puts back what
// was there; a nullopt value removes the variable.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& settings)
    {
        for (const auto& [name, value] : settings) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            Set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved) Set(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    Environment saved;
};

// SDL's own text for an unknown video driver.
std::string UnknownDriverText()
{
    const ScopedEnvironment environment(Environment{{"SDL_VIDEODRIVER", "no-such-driver"}});
    SDL_ClearError();
    EXPECT_NE(SDL_Init(SDL_INIT_VIDEO), 0);
    std::string text = SDL_GetError();
    SDL_Quit();
    return text;
}

// With no display at all: no X server, no Wayland compositor (a runtime
// folder that does not exist holds no compositor's socket), no driver named.
const Environment kNoDisplay = {{"SDL_VIDEODRIVER", std::nullopt},   {"SDL_VIDEO_DRIVER", std::nullopt},
                                {"SDL_RENDER_DRIVER", std::nullopt}, {"DISPLAY", std::nullopt},
                                {"WAYLAND_DISPLAY", std::nullopt},   {"WAYLAND_SOCKET", std::nullopt},
                                {"XDG_RUNTIME_DIR", "/nonexistent"}};

// The report the program gives with no display: SDL's own text where
// SDL_Init fails (SDL 2.32, SDL 3); where SDL falls back to a driver that
// shows nothing (SDL 2.26's offscreen one), the program's own words.
std::string NoDisplayText()
{
    const ScopedEnvironment environment(kNoDisplay);
    SDL_ClearError();
    std::string text;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        text = SDL_GetError();
    } else {
        const std::string driver = SDL_GetCurrentVideoDriver();
        EXPECT_TRUE(driver == "offscreen" || driver == "dummy")
            << "SDL found the video driver " << driver << " where there is no display";
        text = "No display to show the window on: SDL found only its " + driver + " video driver, which shows nothing";
    }
    SDL_Quit();
    return text;
}

// The report the program gives where no accelerated renderer can be had on
// the dummy driver: SDL 2 makes none and says why; SDL 3 makes its software
// renderer instead, which the program refuses in words of its own.
std::string NoAcceleratedRendererText()
{
    const ScopedEnvironment environment(Environment{{"SDL_VIDEODRIVER", "dummy"}, {"SDL_RENDER_DRIVER", std::nullopt}});
    EXPECT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    EXPECT_NE(window, nullptr) << SDL_GetError();
    SDL_ClearError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    std::string text = SDL_GetError();
    if (renderer != nullptr) {
        SDL_RendererInfo info;
        EXPECT_EQ(SDL_GetRendererInfo(renderer, &info), 0) << SDL_GetError();
        EXPECT_EQ(info.flags & SDL_RENDERER_ACCELERATED, 0U) << "the dummy driver gave an accelerated renderer";
        text = std::string("SDL made its ") + info.name + " renderer, which is not accelerated";
        SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return text;
}

std::string Injected(const char* function) { return std::string("Injected failure of ") + function; }

struct FailureCase {
    const char* label = nullptr;
    Environment environment;           // on top of the launcher's: the dummy driver and the software renderer
    const char* operation = nullptr;   // the name the report must carry
    std::function<std::string()> text; // SDL's error text the report must carry
    const char* lastCall = nullptr;    // the last call in the trace: the failing one, or for a failed
                                       // allocation (the shim traces those it makes) the call before
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

Environment Inject(const char* function, const char* result = nullptr)
{
    Environment e{{"SHIM_FAIL", function}};
    if (result != nullptr) e["SHIM_FAIL_RESULT"] = result;
    return e;
}

// Starts the program on the dummy driver with environment added and waits
// for it to end by itself.
std::unique_ptr<Child> RunToItsEnd(const Environment& environment)
{
    Launch launch;
    launch.environment = environment;
    std::unique_ptr<Child> program = StartProgram(launch);
    EXPECT_TRUE(program->Wait(std::chrono::seconds(20))) << "the program kept running";
    return program;
}

class FailureReport : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureReport, PrintsOneLineOnStdoutAndExitsWithStatusOne)
{
    const FailureCase& c = GetParam();
    const ScratchDirectory scratch;
    const std::string trace = scratch.File("trace");
    Environment environment = c.environment;
    environment["SHIM_TRACE_FILE"] = trace;
    const std::unique_ptr<Child> program = RunToItsEnd(environment);
    EXPECT_TRUE(program->ExitedWith(1)) << program->Describe() << "\n" << program->Stderr();
    const std::string text = c.text();
    EXPECT_NE(text, "") << "SDL gave no text for the failure";
    EXPECT_EQ(program->Stdout(), std::string("Error in ") + c.operation + " : " + text + "\n");
    const std::vector<std::string> calls = CallNames(ReadTrace(trace));
    ASSERT_FALSE(calls.empty()) << "the shim traced no call";
    EXPECT_EQ(calls.back().substr(0, calls.back().find(' ')), c.lastCall)
        << "the program went on after the failing call, to " << calls.back();
}

INSTANTIATE_TEST_SUITE_P(
    CheckedCalls, FailureReport,
    testing::Values(FailureCase{"InitWithUnknownDriver",
                                {{"SDL_VIDEODRIVER", "no-such-driver"}},
                                "CSDL::Init",
                                UnknownDriverText,
                                "SDL_Init"},
                    FailureCase{"InitWithNoDisplay", kNoDisplay, "CSDL::Init", NoDisplayText, "SDL_Init"},
                    FailureCase{"InitPositiveStatus", Inject("SDL_Init", "1"), "CSDL::Init",
                                [] { return Injected("SDL_Init"); }, "SDL_Init"},
                    FailureCase{"CreateWindow", Inject("SDL_CreateWindow"), "CSDL::CreateWindow",
                                [] { return Injected("SDL_CreateWindow"); }, "SDL_CreateWindow"},
                    FailureCase{"CreateRendererWithoutAcceleration",
                                {{"SDL_RENDER_DRIVER", std::nullopt}},
                                "CSDL::CreateRenderer",
                                NoAcceleratedRendererText,
                                "SDL_CreateRenderer"},
                    FailureCase{"CreateTexture", Inject("SDL_CreateTexture"), "CSDL::CreateTexture",
                                [] { return Injected("SDL_CreateTexture"); }, "SDL_CreateTexture"},
                    FailureCase{"UpdateTexture", Inject("SDL_UpdateTexture"), "CSDL::UpdateTexture",
                                [] { return Injected("SDL_UpdateTexture"); }, "SDL_UpdateTexture"},
                    FailureCase{"UpdateTexturePositiveStatus", Inject("SDL_UpdateTexture", "1"), "CSDL::UpdateTexture",
                                [] { return Injected("SDL_UpdateTexture"); }, "SDL_UpdateTexture"},
                    FailureCase{"RenderCopy", Inject("SDL_RenderCopy"), "CSDL::RenderCopy",
                                [] { return Injected("SDL_RenderCopy"); }, "SDL_RenderCopy"},
                    FailureCase{"RenderCopyPositiveStatus", Inject("SDL_RenderCopy", "7"), "CSDL::RenderCopy",
                                [] { return Injected("SDL_RenderCopy"); }, "SDL_RenderCopy"},
                    FailureCase{"BufferOutOfMemory", Inject("new[]"), "CScreen::CreateBuffer",
                                [] { return std::string("Out of memory"); }, "SDL_CreateTexture"}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.label); });

// A fault the shim cannot inject, or a setting it does not know, must not
// leave a failure test running the success path: the shim stops the program
// before main, with status 98 and a message.
struct RefusedCase {
    const char* label = nullptr;
    Environment environment;
    const char* message = nullptr;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

class ShimSettings : public testing::TestWithParam<RefusedCase> {};

TEST_P(ShimSettings, ThatItCannotHonourStopTheProgramBeforeItStarts)
{
    const RefusedCase& c = GetParam();
    const std::unique_ptr<Child> program = RunToItsEnd(c.environment);
    EXPECT_TRUE(program->ExitedWith(98)) << program->Describe();
    EXPECT_EQ(program->Stdout(), "");
    EXPECT_EQ(program->Stderr(), std::string("cellgarth2 test shim: ") + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Refused, ShimSettings,
    testing::Values(RefusedCase{"UnwrappedFunction",
                                {{"SHIM_FAIL", "SDL_RenderClear"}},
                                "SHIM_FAIL names SDL_RenderClear, which the shim cannot make fail"},
                    RefusedCase{"MisspeltFunction",
                                {{"SHIM_FAIL", "SDL_CreateWindows"}},
                                "SHIM_FAIL names SDL_CreateWindows, which the shim cannot make fail"},
                    RefusedCase{
                        "MisspeltSetting", {{"SHIM_FIAL", "SDL_Init"}}, "SHIM_FIAL is not a setting of the shim"}),
    [](const testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.label); });

} // namespace
