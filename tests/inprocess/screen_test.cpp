// CScreen against SDL's dummy video driver and software renderer: the buffer,
// the cell each pixel reaches, presenting and clearing in both modes.
#include "display/CScreen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// What the renderer's current target holds, as packed ARGB8888 values. The
// target must be a texture (see DrawIntoTexture): the window's back buffer
// is undefined after SDL_RenderPresent, a target texture keeps what was drawn.
std::vector<std::uint32_t> ReadTarget(SDL_Renderer* renderer, int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                   width * static_cast<int>(sizeof(std::uint32_t))),
              0)
        << SDL_GetError();
    return pixels;
}

std::vector<std::uint32_t> BufferContents(const CScreen& s)
{
    std::vector<std::uint32_t> cells;
    cells.reserve(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
    for (int i = 0; i < s.width * s.height; ++i) cells.push_back(s.pixels[i].Packed());
    return cells;
}

// A different opaque colour in every cell.
CColor Pattern(int index)
{
    return CColor(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
                  static_cast<std::uint8_t>(index * 7 + 3), 255);
}

class Screen : public testing::Test {
protected:
    void SetUp() override { s.Open("screen test", kWidth, kHeight); }
    void TearDown() override
    {
        if (target != nullptr && s.renderer != nullptr) SDL_SetRenderTarget(s.renderer, nullptr);
        if (s.renderer != nullptr) s.Close();
    }

    // Points the renderer at a texture of the window's size, so that what a
    // Present draws can be read back afterwards. The renderer frees it.
    void DrawIntoTexture()
    {
        target = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
        ASSERT_NE(target, nullptr) << SDL_GetError();
        ASSERT_EQ(SDL_SetRenderTarget(s.renderer, target), 0) << SDL_GetError();
    }

    CScreen s;
    SDL_Texture* target = nullptr;
};

TEST_F(Screen, OpenMakesAWindowOfTheGivenSizeAndTitle)
{
    ASSERT_NE(s.window, nullptr);
    ASSERT_NE(s.renderer, nullptr);
    EXPECT_EQ(s.pixels, nullptr);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_STREQ(SDL_GetWindowTitle(s.window), "screen test");
    // Shown, of a fixed size and not full-screen.
    const Uint32 flags = SDL_GetWindowFlags(s.window);
    EXPECT_NE(flags & SDL_WINDOW_SHOWN, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
}

TEST_F(Screen, CreateBufferMakesAStaticArgbTextureOfTheScreensSizeAndZeroesEveryCell)
{
    s.CreateBuffer();
    ASSERT_NE(s.pixels, nullptr);
    ASSERT_NE(s.texture, nullptr);
    Uint32 format = 0;
    int access = -1;
    int w = 0;
    int h = 0;
    ASSERT_EQ(SDL_QueryTexture(s.texture, &format, &access, &w, &h), 0) << SDL_GetError();
    EXPECT_EQ(format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888)) << SDL_GetPixelFormatName(format);
    EXPECT_EQ(access, SDL_TEXTUREACCESS_STATIC);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    for (std::uint32_t cell : BufferContents(s)) ASSERT_EQ(cell, 0u);
}

TEST_F(Screen, ClearInBufferModeFillsTheBufferAndLeavesTheRendererAlone)
{
    s.CreateBuffer();
    ASSERT_NO_FATAL_FAILURE(DrawIntoTexture());
    s.Clear(CColor(10, 20, 30, 255));
    s.Present();
    ASSERT_EQ(SDL_SetRenderDrawColor(s.renderer, 1, 2, 3, 4), 0) << SDL_GetError();

    s.Clear(CColor(200, 100, 50, 255));

    for (std::uint32_t cell : BufferContents(s)) ASSERT_EQ(cell, CColor(200, 100, 50, 255).Packed());
    Uint8 r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(SDL_GetRenderDrawColor(s.renderer, &r, &g, &b, &a), 0) << SDL_GetError();
    EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(SDL_GetRenderTarget(s.renderer), target);
    // The window still shows the earlier frame until the next Present.
    for (std::uint32_t shown : ReadTarget(s.renderer, kWidth, kHeight))
        ASSERT_EQ(shown, CColor(10, 20, 30, 255).Packed());
}

TEST_F(Screen, ClearInDirectModeClearsTheRendererWithEachChannel)
{
    ASSERT_NO_FATAL_FAILURE(DrawIntoTexture());
    s.Clear(CColor(12, 34, 56, 255));
    Uint8 r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(SDL_GetRenderDrawColor(s.renderer, &r, &g, &b, &a), 0) << SDL_GetError();
    EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{12, 34, 56, 255}));
    for (std::uint32_t shown : ReadTarget(s.renderer, kWidth, kHeight))
        ASSERT_EQ(shown, CColor(12, 34, 56, 255).Packed());
}

TEST_F(Screen, PresentShowsExactlyWhatTheBufferHolds)
{
    s.CreateBuffer();
    ASSERT_NO_FATAL_FAILURE(DrawIntoTexture());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) s.SetPixel(x, y, Pattern(x + y * kWidth));
    s.Present();
    EXPECT_EQ(ReadTarget(s.renderer, kWidth, kHeight), BufferContents(s));

    // A second frame replaces the first entirely.
    s.Clear(CColor(0, 0, 0, 255));
    s.SetPixel(5, 7, CColor(255, 0, 0, 255));
    s.Present();
    EXPECT_EQ(ReadTarget(s.renderer, kWidth, kHeight), BufferContents(s));
}

struct InBufferCase {
    int x, y;
    int cell; // the buffer index that (x, y) must reach
};

void PrintTo(const InBufferCase& c, std::ostream* os) { *os << "(" << c.x << ", " << c.y << ") -> " << c.cell; }

class PixelAccess : public Screen, public testing::WithParamInterface<InBufferCase> {};

TEST_P(PixelAccess, WritesAndReadsExactlyTheIndexedCell)
{
    const InBufferCase c = GetParam();
    s.CreateBuffer();
    s.Clear(CColor(9, 9, 9, 255));
    const CColor color(1, 2, 3, 4);

    EXPECT_EQ(s.Index(c.x, c.y), c.cell);
    s.SetPixel(c.x, c.y, color);

    for (int i = 0; i < kWidth * kHeight; ++i)
        ASSERT_EQ(s.pixels[i], i == c.cell ? color : CColor(9, 9, 9, 255)) << "cell " << i;
    const CColor read = s.GetPixel(c.x, c.y);
    EXPECT_EQ((std::vector<int>{read.r, read.g, read.b, read.a}), (std::vector<int>{1, 2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, PixelAccess,
    testing::Values(InBufferCase{0, 0, 0}, InBufferCase{kWidth - 1, kHeight - 1, kWidth* kHeight - 1},
                    InBufferCase{3, 2, 3 + 2 * kWidth},
                    // Off either end of a row wraps into the neighbouring row.
                    InBufferCase{-1, 5, 5 * kWidth - 1}, InBufferCase{kWidth, 5, 6 * kWidth},
                    InBufferCase{kWidth, 0, kWidth}, InBufferCase{-1, kHeight - 1, (kHeight - 1) * kWidth - 1},
                    // Any x whose index still lies in the buffer.
                    InBufferCase{3 * kWidth + 1, 0, 3 * kWidth + 1}, InBufferCase{-kWidth, 2, kWidth}));

class OutOfBuffer : public Screen, public testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(OutOfBuffer, WriteIsDroppedAndReadGivesOpaqueBlack)
{
    const auto [x, y] = GetParam();
    s.CreateBuffer();
    s.Clear(CColor(9, 9, 9, 255));
    const std::vector<std::uint32_t> before = BufferContents(s);

    s.SetPixel(x, y, CColor(1, 2, 3, 4));

    EXPECT_EQ(BufferContents(s), before);
    EXPECT_EQ(s.GetPixel(x, y), CColor(0, 0, 0, 255));
    // Index only computes, inside the buffer or not, wherever the sum fits an int.
    const std::int64_t index = x + std::int64_t{y} * kWidth;
    if (index >= INT_MIN && index <= INT_MAX) {
        EXPECT_EQ(s.Index(x, y), index);
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, OutOfBuffer,
                         testing::Values(std::pair{-1, 0}, std::pair{0, -1}, std::pair{kWidth, kHeight - 1},
                                         std::pair{0, kHeight}, std::pair{kWidth / 2, -1},
                                         std::pair{kWidth / 2, kHeight}, std::pair{INT_MAX, INT_MAX},
                                         std::pair{INT_MIN, INT_MIN}, std::pair{INT_MAX, 0}, std::pair{0, INT_MIN},
                                         std::pair{INT_MIN, 1}));

} // namespace
