// The real binary's failure report: for every checked call the running program
// reaches, a failure prints "Error in <operation> : <SDL's text>" and a line
// break on standard output, nothing more, and ends the process with status 1.
// Some failures are real; the others are injected by the preloaded test shim.
#include "support/process.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

// SDL's own text for an unknown video driver.
std::string UnknownDriverText()
{
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    SDL_ClearError();
    EXPECT_NE(SDL_Init(SDL_INIT_VIDEO), 0);
    std::string text = SDL_GetError();
    SDL_Quit();
    unsetenv("SDL_VIDEODRIVER");
    return text;
}

// SDL's own text when the dummy driver is asked for an accelerated renderer.
std::string NoAcceleratedRendererText()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("SDL_RENDER_DRIVER");
    EXPECT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    SDL_ClearError();
    EXPECT_EQ(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED), nullptr);
    std::string text = SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_Quit();
    unsetenv("SDL_VIDEODRIVER");
    return text;
}

std::string Injected(const char* function) { return std::string("Injected failure of ") + function; }

struct FailureCase {
    const char* label;
    Environment environment;           // on top of the dummy driver and the software renderer
    const char* operation;             // the name the report must carry
    std::function<std::string()> text; // SDL's error text the report must carry
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

Environment Inject(const char* function, const char* result = nullptr)
{
    Environment e{{"LD_PRELOAD", SHIM_PATH}, {"SHIM_FAIL", function}};
    if (result != nullptr) e["SHIM_FAIL_RESULT"] = result;
    return e;
}

class FailureReport : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureReport, PrintsOneLineOnStdoutAndExitsWithStatusOne)
{
    const FailureCase& c = GetParam();
    Child::Options options;
    options.environment = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_RENDER_DRIVER", "software"}};
    for (const auto& [name, value] : c.environment) options.environment[name] = value;
    Child program(CELLGARTH2_PATH, options);

    ASSERT_TRUE(program.Wait(std::chrono::seconds(20))) << "the program kept running";
    EXPECT_TRUE(program.ExitedWith(1)) << program.Describe() << "\n" << program.Stderr();
    EXPECT_EQ(program.Stdout(), std::string("Error in ") + c.operation + " : " + c.text() + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    CheckedCalls, FailureReport,
    testing::Values(
        FailureCase{"InitWithUnknownDriver", {{"SDL_VIDEODRIVER", "no-such-driver"}}, "CSDL::Init", UnknownDriverText},
        FailureCase{"InitPositiveStatus", Inject("SDL_Init", "1"), "CSDL::Init", [] { return Injected("SDL_Init"); }},
        FailureCase{"CreateWindow", Inject("SDL_CreateWindow"), "CSDL::CreateWindow",
                    [] { return Injected("SDL_CreateWindow"); }},
        FailureCase{"CreateRendererWithoutAcceleration",
                    {{"SDL_RENDER_DRIVER", std::nullopt}},
                    "CSDL::CreateRenderer",
                    NoAcceleratedRendererText},
        FailureCase{"CreateTexture", Inject("SDL_CreateTexture"), "CSDL::CreateTexture",
                    [] { return Injected("SDL_CreateTexture"); }},
        FailureCase{"UpdateTexture", Inject("SDL_UpdateTexture"), "CSDL::UpdateTexture",
                    [] { return Injected("SDL_UpdateTexture"); }},
        FailureCase{"UpdateTexturePositiveStatus", Inject("SDL_UpdateTexture", "1"), "CSDL::UpdateTexture",
                    [] { return Injected("SDL_UpdateTexture"); }},
        FailureCase{"RenderCopy", Inject("SDL_RenderCopy"), "CSDL::RenderCopy",
                    [] { return Injected("SDL_RenderCopy"); }},
        FailureCase{"RenderCopyPositiveStatus", Inject("SDL_RenderCopy", "7"), "CSDL::RenderCopy",
                    [] { return Injected("SDL_RenderCopy"); }},
        FailureCase{"BufferOutOfMemory", Inject("new[]"), "CScreen::CreateBuffer",
                    [] { return std::string("Out of memory"); }}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.label); });

} // namespace
