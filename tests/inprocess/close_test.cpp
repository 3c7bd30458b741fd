// CScreen::Close, seen through the test shim linked into this binary: it
// releases what the screen owns in the reverse order of creation, each thing
// once, in both modes.
#include "display/CScreen.h"
#include "harness/shim/trace.h"
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The bytes of the buffer that buffer mode allocates: four a pixel.
constexpr int kBufferBytes = kWidth * kHeight * 4;

struct CloseCase {
    const char* label = nullptr;
    bool buffered = false;             // CreateBuffer before Close
    std::vector<std::string> expected; // the calls traced from just before CreateBuffer on
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.label; }

class CloseReleases : public testing::TestWithParam<CloseCase> {
protected:
    void SetUp() override { s.Open("close test", kWidth, kHeight); }

    CScreen s;
};

// The test shim, linked into this binary, records the calls while
// SHIM_TRACE_FILE is set. A renderer frees its textures itself, so only the
// trace shows whether Close destroyed the texture it owns.
TEST_P(CloseReleases, WhatItOwnsInTheReverseOrderOfCreationEachOnce)
{
    const CloseCase& c = GetParam();
    const ScratchDirectory scratch;
    const std::string path = scratch.File("trace");
    setenv("SHIM_TRACE_FILE", path.c_str(), 1);
    if (c.buffered) s.CreateBuffer();
    SDL_ClearError();
    s.Close();
    unsetenv("SHIM_TRACE_FILE");
    const std::vector<TracedCall> trace = ReadTrace(path);

    std::vector<std::string> expected = c.expected;
#ifdef CELLGARTH_SANITIZE
    // AddressSanitizer's operator new[] and delete[] stand in front of the
    // shim's in this binary, so the buffer's calls go unseen here; the
    // program tests see them through the preloaded shim.
    expected.erase(
        std::remove_if(expected.begin(), expected.end(),
                       [](const std::string& call) { return call.find("new[]") == 0 || call == "delete[]"; }),
        expected.end());
#endif
    EXPECT_EQ(CallNames(trace), expected);
    EXPECT_EQ(s.pixels, nullptr);
    EXPECT_EQ(s.texture, nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    BothModes, CloseReleases,
    testing::Values(CloseCase{"BufferMode",
                              true,
                              {"SDL_CreateTexture", "new[] " + std::to_string(kBufferBytes), "delete[]",
                               "SDL_DestroyTexture", "SDL_DestroyRenderer", "SDL_DestroyWindow", "SDL_Quit"}},
                    CloseCase{"DirectMode", false, {"SDL_DestroyRenderer", "SDL_DestroyWindow", "SDL_Quit"}}),
    [](const testing::TestParamInfo<CloseCase>& param) { return std::string(param.param.label); });

} // namespace
