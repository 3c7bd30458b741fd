// The seed field: DrawField against the literal per-pixel model on every pixel
// of the buffer, and PlaceSeeds against the C library's own sequence.
#include "app/SeedField.h"
#include "display/CScreen.h"
#include "harness/literal_field.h"
#include "support/frame_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

const CColor kRed(255, 128, 128, 255);

// Seeds at the given positions, the rest spread over the frame far from
// them, each with a colour of its own.
CSeeds Seeds(std::initializer_list<std::pair<int, int>> placed)
{
    CSeeds seeds;
    std::size_t k = 0;
    for (const auto& [x, y] : placed) {
        seeds[k].x = x;
        seeds[k].y = y;
        ++k;
    }
    for (std::size_t i = k; i < seeds.size(); ++i) {
        seeds[i].x = 40 + static_cast<int>(i) * 29;
        seeds[i].y = 380 + static_cast<int>(i % 3) * 30;
    }
    for (std::size_t i = 0; i < seeds.size(); ++i)
        seeds[i].color = CColor(static_cast<std::uint8_t>(128 + i * 6), static_cast<std::uint8_t>(255 - i * 5),
                                static_cast<std::uint8_t>(130 + i * 3), 255);
    return seeds;
}

// Every cell different, so that a pixel wrongly left alone or wrongly
// painted shows. The hash is taken in 64 bits, so that the pattern is the
// same where std::size_t has 32.
Frame PatternFrame()
{
    Frame frame(static_cast<std::size_t>(kFieldWidth * kFieldHeight));
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const std::uint64_t hashed = i * std::uint64_t{2654435761u};
        frame[i] = 0xFF000000u | static_cast<std::uint32_t>(hashed >> 8);
    }
    return frame;
}

// DrawField needs only the screen's buffer, so the fixture gives the screen
// a buffer of its own and opens nothing of SDL: the same tests then run
// wherever there is no window, in Node.js for the WebAssembly build too.
class Field : public testing::Test {
protected:
    void SetUp() override { UseBuffer(kFieldWidth, kFieldHeight, 0); }
    void TearDown() override
    {
        screen.pixels = nullptr;
        screen.width = 0;
        screen.height = 0;
    }

    // A buffer of columns x rows cells for the screen, followed by spare
    // cells that the screen does not own, all opaque black.
    void UseBuffer(int columns, int rows, int spare)
    {
        cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) +
                         static_cast<std::size_t>(spare),
                     CColor());
        screen.width = columns;
        screen.height = rows;
        screen.pixels = cells.data();
    }
    std::vector<CColor> cells;

    static void Load(const Frame& frame)
    {
        for (std::size_t i = 0; i < frame.size(); ++i) screen.pixels[i] = CColor(frame[i]);
    }
    static Frame Buffer()
    {
        Frame frame;
        for (int i = 0; i < kFieldWidth * kFieldHeight; ++i) frame.push_back(screen.pixels[i].Packed());
        return frame;
    }
    // Draws one frame over start and holds the buffer against the model.
    static testing::AssertionResult DrawsAsModel(const CSeeds& seeds, float radius, const Frame& start,
                                                 const std::string& name)
    {
        Load(start);
        DrawField(seeds, radius);
        return SameFrame(Buffer(), ModelFrame(seeds, radius, start), kFieldWidth, name);
    }
};

struct FieldCase {
    const char* name = nullptr;
    CSeeds seeds;
    std::vector<float> radii;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FieldAgainstModel : public Field, public testing::WithParamInterface<FieldCase> {};

TEST_P(FieldAgainstModel, EveryPixelMatches)
{
    const FieldCase& c = GetParam();
    for (const float radius : c.radii) {
        // %g names any radius, however large, without converting it to an integer.
        char label[32];
        std::snprintf(label, sizeof label, "-r%g", static_cast<double>(radius));
        const std::string name = c.name + std::string(label);
        EXPECT_TRUE(DrawsAsModel(c.seeds, radius, PatternFrame(), name));
        EXPECT_TRUE(DrawsAsModel(c.seeds, radius, BlackFrame(), name + "-black"));
    }
}

// The corners, the middle of every edge, seeds whose arms wrap into the next
// row, and seeds whose arms reach the first and last rows.
CSeeds Edges()
{
    return Seeds({
        {0, 0},
        {639, 0},
        {0, 479},
        {639, 479},
        {320, 0},
        {320, 479},
        {0, 240},
        {639, 240},
        {0, 1},
        {639, 478},
        {1, 100},
        {638, 300},
        {200, 1},
        {400, 478},
    });
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FieldAgainstModel,
                         testing::Values(
                             // Seed 5 sits on seed 2: the lower index owns every shared pixel.
                             FieldCase{"SharedPosition",
                                       Seeds({{100, 100}, {300, 200}, {300, 200}, {500, 90}, {50, 300}, {300, 200}}),
                                       {1, 3, 60, 1e7f}},
                             // Columns 105 and rows 150 are equidistant from two seeds, with the
                             // lower index on either side.
                             FieldCase{"Equidistant",
                                       Seeds({{100, 100}, {110, 100}, {400, 160}, {400, 140}, {250, 300}, {260, 310}}),
                                       {5, 7, 20, 1e7f}},
                             FieldCase{"CornersAndEdges", Edges(), {0, 1, 2, 3, 30, 1e7f}},
                             FieldCase{"VeryLargeRadius", SeedsFor(7), {799, 800, 1e7f, 3.0e38f}},
                             FieldCase{"Random1", SeedsFor(1), {1, 2, 10, 100, 250, 500, 798}},
                             FieldCase{"Random2", SeedsFor(1766400000), {4, 40, 400}},
                             FieldCase{"Random3", SeedsFor(424242), {16, 160, 799}}),
                         [](const testing::TestParamInfo<FieldCase>& param) { return std::string(param.param.name); });

TEST_F(Field, RadiusOnePaintsTheCrossAndRadiusTwoAddsTheRestOfThe13)
{
    // Seed 0 is alone: nothing else within distance 4, 2 or more pixels from every edge.
    const CSeeds seeds = Seeds({{200, 150}});
    const CColor own = seeds[0].color;
    const auto countNear = [&](CColor color) {
        int n = 0;
        for (int y = 145; y <= 155; ++y)
            for (int x = 195; x <= 205; ++x) n += screen.GetPixel(x, y) == color ? 1 : 0;
        return n;
    };
    screen.Clear(CColor(0, 0, 0, 255));

    DrawField(seeds, 1);
    EXPECT_EQ(countNear(kMarkerColor), 5);
    EXPECT_EQ(countNear(own), 0);
    EXPECT_EQ(screen.GetPixel(201, 151), CColor(0, 0, 0, 255)) << "diagonal neighbours wait for radius 2";

    DrawField(seeds, 2);
    EXPECT_EQ(countNear(kMarkerColor), 5);
    EXPECT_EQ(countNear(own), 8);
    for (const auto& [x, y] : {std::pair{201, 151}, std::pair{199, 149}, std::pair{202, 150}, std::pair{200, 148}})
        EXPECT_EQ(screen.GetPixel(x, y), own) << x << "," << y;
}

TEST_F(Field, APixelExactlyAtTheRadiusIsPaintedWithRadiusFiveAndNotBefore)
{
    const CSeeds seeds = Seeds({{300, 200}});
    screen.Clear(CColor(0, 0, 0, 255));
    DrawField(seeds, 4);
    EXPECT_EQ(screen.GetPixel(303, 204), CColor(0, 0, 0, 255));
    DrawField(seeds, 5);
    EXPECT_EQ(screen.GetPixel(303, 204), seeds[0].color);
    EXPECT_EQ(screen.GetPixel(304, 204), CColor(0, 0, 0, 255));
}

TEST_F(Field, WrappedArmsLandInTheNeighbouringRowAndArmsOutsideAreDropped)
{
    CSeeds seeds = Seeds({{0, 100}, {639, 200}, {0, 0}, {639, 479}});
    seeds[0].color = kRed;
    Load(PatternFrame());
    const Frame before = Buffer();
    DrawField(seeds, 0);
    EXPECT_EQ(screen.GetPixel(639, 99), kMarkerColor) << "left arm of (0, 100)";
    EXPECT_EQ(screen.GetPixel(0, 201), kMarkerColor) << "right arm of (639, 200)";
    // Seed (0, 0) has no cell above or left of it; (639, 479) none below or right.
    // Every other cell keeps its earlier content except the crosses' own cells.
    int changed = 0;
    const Frame after = Buffer();
    for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
    EXPECT_EQ(changed, 5 + 5 + 3 + 3 + 16 * 5);
}

TEST_F(Field, ABufferOfAnotherShapeGetsEachPixelWhereSetPixelPutsItAndNothingPastItsEnd)
{
    // Rows of 600 cells: the field's rows wrap, blocks of columns straddle the
    // buffer's rows and its end, and the rows past its 100th fall outside.
    constexpr int kColumns = 600;
    constexpr int kRows = 100;
    constexpr int kCells = kColumns * kRows;
    constexpr int kSpare = 64;
    const CColor spareColor(3, 4, 5, 255);
    const CSeeds seeds = Seeds({{599, 10}, {620, 99}, {639, 60}, {10, 100}, {300, 98}});
    for (const float radius : {1.0f, 60.0f, 1e7f}) {
        UseBuffer(kColumns, kRows, kSpare);
        const Frame start = PatternFrame();
        for (int i = 0; i < kCells; ++i)
            cells[static_cast<std::size_t>(i)] = CColor(start[static_cast<std::size_t>(i)]);
        const auto spareCells = cells.end() - kSpare;
        std::fill(spareCells, cells.end(), spareColor);

        Frame expected(start.begin(), start.begin() + kCells);
        DrawLiteralField(seeds, radius, [&expected](int x, int y, CColor color) {
            const long long cell = x + static_cast<long long>(y) * kColumns;
            if (cell >= 0 && cell < kCells) expected[static_cast<std::size_t>(cell)] = color.Packed();
        });
        DrawField(seeds, radius);

        Frame actual;
        for (int i = 0; i < kCells; ++i) actual.push_back(cells[static_cast<std::size_t>(i)].Packed());
        char name[32];
        std::snprintf(name, sizeof name, "600x100-r%g", static_cast<double>(radius));
        EXPECT_TRUE(SameFrame(actual, expected, kColumns, name));
        EXPECT_TRUE(std::all_of(spareCells, cells.end(), [&](CColor c) { return c == spareColor; }))
            << "a cell past the buffer's end was written at radius " << radius;
    }
}

TEST_F(Field, FrameAfterFrameFromBlackEqualsTheModelAtTheLastRadius)
{
    const CSeeds seeds = SeedsFor(2026);
    Load(BlackFrame());
    for (int radius = 1; radius <= 40; ++radius) DrawField(seeds, static_cast<float>(radius));
    EXPECT_TRUE(SameFrame(Buffer(), ModelFrame(seeds, 40, BlackFrame()), kFieldWidth, "frames-1-to-40"));
}

TEST(PlaceSeeds, GivesTheGeneratorsValuesAfterSeedingWithTheClock)
{
    // Retried if the clock ticks during the call, which would leave the seed unknown.
    for (int attempt = 0; attempt < 5; ++attempt) {
        CSeeds placed;
        const std::time_t before = std::time(nullptr);
        PlaceSeeds(placed);
        CSeeds again;
        PlaceSeeds(again);
        if (std::time(nullptr) != before) continue;

        const CSeeds expected = SeedsFor(static_cast<unsigned>(before));
        for (std::size_t k = 0; k < placed.size(); ++k) {
            EXPECT_EQ(placed[k].x, expected[k].x) << "seed " << k;
            EXPECT_EQ(placed[k].y, expected[k].y) << "seed " << k;
            EXPECT_EQ(placed[k].color, expected[k].color) << "seed " << k;
            EXPECT_EQ(again[k].color, placed[k].color) << "the same second gives the same seeds";
            EXPECT_EQ(again[k].x, placed[k].x);
            EXPECT_GE(placed[k].color.r, 128);
            EXPECT_GE(placed[k].color.g, 128);
            EXPECT_GE(placed[k].color.b, 128);
            EXPECT_EQ(placed[k].color.a, 255);
        }
        return;
    }
    FAIL() << "the clock ticked during every attempt";
}

} // namespace
