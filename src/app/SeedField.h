// The seed field: 20 seeds with bright colours, and the growth of their
// nearest-seed regions drawn into screen's pixel buffer.
//
// Every frame DrawField looks at every pixel of the 640 x 480 frame, finds its
// nearest seed (the lowest index wins a tie) and paints it that seed's colour
// when the seed lies within the radius; other pixels keep what they hold. A
// near-black cross then marks every seed.
#pragma once

#include "display/CColor.h"

#include <array>
#include <cstdint>

constexpr int kFieldWidth = 640;
constexpr int kFieldHeight = 480;
constexpr int kSeedCount = 20;

// Near black, one step above the opaque black of the background.
constexpr CColor kMarkerColor(1, 1, 1, 255);

class CSeed {
public:
    std::int32_t x = 0; // column, 0 .. 639
    std::int32_t y = 0; // row, 0 .. 479
    CColor color;
};

using CSeeds = std::array<CSeed, kSeedCount>;

// Seeds rand() from the calendar time in seconds, then gives every seed a
// position and a colour with each channel in 128 .. 255.
void PlaceSeeds(CSeeds& seeds);

// Paints every pixel within radius of its nearest seed, then the markers.
void DrawField(const CSeeds& seeds, float radius);
