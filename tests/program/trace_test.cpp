// The order and pacing of the frame loop, seen through the calls the real
// program makes (the test shim's trace): one poll, the drawing, one present
// and one pause of 50 ms a frame; the frame that takes the quit request still
// presented and paused; then everything released in the reverse order of
// creation, each thing once.
#include "harness/shim/trace.h"
#include "support/process.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

constexpr long kFrames = 30;
// The bytes of the screen buffer: four a pixel.
constexpr int kBufferBytes = kFieldWidth * kFieldHeight * 4;

const std::vector<std::string> kCreation = {"SDL_Init", "SDL_CreateWindow", "SDL_CreateRenderer", "SDL_CreateTexture",
                                            "new[] " + std::to_string(kBufferBytes)};
const std::vector<std::string> kRelease = {"delete[]", "SDL_DestroyTexture", "SDL_DestroyRenderer", "SDL_DestroyWindow",
                                           "SDL_Quit"};

// A frame's calls, after its poll.
const std::vector<std::string> kFrameAfterPoll = {"SDL_UpdateTexture", "SDL_RenderCopy", "SDL_RenderPresent",
                                                  "SDL_Delay 50"};

// The whole trace expected of a run of frames whose last poll took the quit
// request. Polls before it may take other events or none; they are written
// as "SDL_PollEvent other" here and in the trace given.
std::vector<std::string> ExpectedRun(long frames)
{
    std::vector<std::string> calls = kCreation;
    for (long frame = 1; frame <= frames; ++frame) {
        calls.emplace_back(frame < frames ? "SDL_PollEvent other" : "SDL_PollEvent quit");
        calls.insert(calls.end(), kFrameAfterPoll.begin(), kFrameAfterPoll.end());
    }
    calls.insert(calls.end(), kRelease.begin(), kRelease.end());
    return calls;
}

std::vector<std::string> WithPollsThatMissedTheQuitAlike(std::vector<std::string> calls)
{
    for (std::string& call : calls)
        if (call.rfind("SDL_PollEvent ", 0) == 0 && call != "SDL_PollEvent quit") call = "SDL_PollEvent other";
    return calls;
}

long CountOf(const std::vector<std::string>& calls, const std::string& call)
{
    return std::count(calls.begin(), calls.end(), call);
}

// On SDL's dummy driver, SIGTERM reaches the program as SDL's quit event,
// just as a window manager's close request does.
TEST(FrameLoop, EachFramePollsPresentsAndPausesOnceAndTheQuitFrameStillDoes)
{
    ScratchDirectory scratch;
    const std::string trace = scratch.File("trace");
    const std::string presents = scratch.File("presents");
    Launch launch;
    launch.environment = {{"SHIM_TRACE_FILE", trace}, {"SHIM_PRESENTS_FILE", presents}};
    const std::unique_ptr<Child> program = StartProgram(launch);
    ASSERT_TRUE(WaitForPresentsIn(*program, presents, kFrames, std::chrono::seconds(30)));
    program->Signal(SIGTERM);
    ASSERT_TRUE(program->Wait(20s)) << "the program did not end after the quit request";
    EXPECT_TRUE(program->ExitedWith(0)) << program->Describe() << "\n" << program->Stderr();

    const std::vector<std::string> calls = WithPollsThatMissedTheQuitAlike(CallNames(ReadTrace(trace)));
    const long frames = CountOf(calls, "SDL_PollEvent other") + CountOf(calls, "SDL_PollEvent quit");
    ASSERT_GE(frames, kFrames);
    EXPECT_EQ(calls, ExpectedRun(frames));
}

// The program's own pause, not the shortened one of other tests.
TEST_F(ProgramOnX, FramesAreAtLeastFiftyMillisecondsApartOnTheRealWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForPresents(25, 30s));
    display->RequestClose(window);
    ExpectCleanExit();

    std::vector<long long> presentTimes;
    for (const TracedCall& c : Trace())
        if (c.call == "SDL_RenderPresent") presentTimes.push_back(c.micros);
    ASSERT_GE(presentTimes.size(), 25u);
    for (std::size_t i = 1; i < presentTimes.size(); ++i)
        EXPECT_GE(presentTimes[i] - presentTimes[i - 1], 50000) << "between presents " << i << " and " << i + 1;
}

} // namespace
