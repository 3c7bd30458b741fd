// The failure report in-process: a failing checked call prints its one line
// on standard output and ends the process with status 1.
#include "display/CScreen.h"
#include "sdl/CSDL.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Death tests match what the child writes to standard error, so the child's
// standard output is sent there first, after what it already holds.
void WithStdoutOnStderr(const std::function<void()>& body)
{
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    body();
}

// SDL's own text for a failure, taken from the same call made directly.
std::string SdlErrorOf(const std::function<void()>& rawCall)
{
    SDL_ClearError();
    rawCall();
    return SDL_GetError();
}

struct ReportCase {
    const char* name = nullptr;
    std::function<void()> checked; // the wrapped call, which must not return
    std::function<void()> raw;     // the same failing call made on SDL directly
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// Death tests re-run the test binary for each case ("threadsafe"), since SDL
// may have started threads. A cross build's tests run under an emulator that
// cannot re-run the binary, and fork alone ("fast") there.
#ifdef CELLGARTH_CROSSCOMPILING
constexpr const char* kDeathTestStyle = "fast";
#else
constexpr const char* kDeathTestStyle = "threadsafe";
#endif

class Report : public testing::TestWithParam<ReportCase> {
protected:
    void SetUp() override { testing::GTEST_FLAG(death_test_style) = kDeathTestStyle; }
};

TEST_P(Report, PrintsOneLineAndExitsWithStatusOne)
{
    const ReportCase& c = GetParam();
    const std::string expected = std::string("Error in ") + c.name + " : " + SdlErrorOf(c.raw) + "\n";
    ASSERT_NE(expected, std::string("Error in ") + c.name + " : \n") << "the failure must set an SDL error";
    EXPECT_EXIT(WithStdoutOnStderr(c.checked), testing::ExitedWithCode(1), testing::Eq(expected));
}

INSTANTIATE_TEST_SUITE_P(
    DirectMode, Report,
    testing::Values(
        // A screen whose renderer is gone fails at its first direct-mode clear.
        ReportCase{"CSDL::SetRenderDrawColor",
                   [] {
                       CScreen s;
                       s.Open("report", 32, 32);
                       s.renderer = nullptr;
                       s.Clear(CColor(1, 2, 3, 255));
                   },
                   [] { SDL_SetRenderDrawColor(nullptr, 1, 2, 3, 255); }},
        ReportCase{"CSDL::RenderClear", [] { sdl.RenderClear(nullptr); }, [] { SDL_RenderClear(nullptr); }}),
    [](const testing::TestParamInfo<ReportCase>& param) { return std::string(param.param.name).substr(6); });

TEST(ReportText, ErrorNamesTheOperationAndSdlsTextAndFlushesIt)
{
    testing::GTEST_FLAG(death_test_style) = kDeathTestStyle;
    EXPECT_EXIT(WithStdoutOnStderr([] {
                    SDL_SetError("something %s", "broke");
                    sdl.Error("CSDL::Init");
                }),
                testing::ExitedWithCode(1), testing::Eq("Error in CSDL::Init : something broke\n"));
}

} // namespace
