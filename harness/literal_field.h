// The seed field drawn in its most literal per-pixel form: for each pixel the
// nearest seed by strictly smaller squared distance from seed 0 upwards,
// painted when the radius reaches it, then the five marker cells of every
// seed in order. Nothing here is tuned; it is the yardstick that DrawField is
// held against, in the tests and in the benchmark.
#pragma once

#include "app/SeedField.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Put(x, y, color) stores one cell the way CScreen::SetPixel does.
template <typename Put> void DrawLiteralField(const CSeeds& seeds, float radius, Put put)
{
    for (int y = 0; y < kFieldHeight; ++y) {
        for (int x = 0; x < kFieldWidth; ++x) {
            std::int32_t best = 1000000000;
            std::size_t owner = 0;
            for (std::size_t k = 0; k < seeds.size(); ++k) {
                const std::int32_t d = (seeds[k].x - x) * (seeds[k].x - x) + (seeds[k].y - y) * (seeds[k].y - y);
                if (d < best) {
                    best = d;
                    owner = k;
                }
            }
            if (static_cast<double>(radius) >= std::sqrt(static_cast<double>(best))) put(x, y, seeds[owner].color);
        }
    }
    for (const CSeed& seed : seeds) {
        put(seed.x, seed.y, kMarkerColor);
        put(seed.x, seed.y - 1, kMarkerColor);
        put(seed.x, seed.y + 1, kMarkerColor);
        put(seed.x - 1, seed.y, kMarkerColor);
        put(seed.x + 1, seed.y, kMarkerColor);
    }
}

// A frame of packed ARGB8888 cells, row after row.
using Frame = std::vector<std::uint32_t>;

// The model's frame: the literal drawing applied to a copy of start, with the
// cell of (x, y) chosen by its index alone and writes outside the frame dropped.
inline Frame ModelFrame(const CSeeds& seeds, float radius, Frame start)
{
    DrawLiteralField(seeds, radius, [&start](int x, int y, CColor color) {
        const long long cell = x + static_cast<long long>(y) * kFieldWidth;
        if (cell >= 0 && cell < static_cast<long long>(start.size()))
            start[static_cast<std::size_t>(cell)] = color.Packed();
    });
    return start;
}

// The program's own start: every cell opaque black.
inline Frame BlackFrame() { return Frame(static_cast<std::size_t>(kFieldWidth * kFieldHeight), 0xFF000000u); }

// The seeds PlaceSeeds gives after srand(seed), drawn the same way but
// independently: five rand() values per seed, in order x, y, blue, green, red.
inline CSeeds SeedsFor(unsigned seed)
{
    std::srand(seed);
    CSeeds seeds;
    for (CSeed& s : seeds) {
        int values[5];
        for (int& v : values) v = std::rand();
        s.x = values[0] % 640;
        s.y = values[1] % 480;
        s.color =
            CColor(static_cast<std::uint8_t>(128 + values[4] % 128), static_cast<std::uint8_t>(128 + values[3] % 128),
                   static_cast<std::uint8_t>(128 + values[2] % 128), 255);
    }
    return seeds;
}
