// The seed field: seed placement and the per-frame region-growth drawing.
//
// DrawField's search is exact integer arithmetic. Each pixel's candidates are
// keyed as (squared distance << 5) | seed index, so the smallest key names the
// nearest seed and, among equally near seeds, the lowest index, just as a
// strictly-smaller search from seed 0 upwards would. The squared column
// distances are tabulated once per call; a row then costs one add and one
// minimum per seed for a whole vector of pixels.
#include "app/SeedField.h"

#include "display/CScreen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using Key = std::int32_t;

constexpr int kIndexBits = 5;
constexpr Key kIndexMask = (1 << kIndexBits) - 1;
static_assert(kSeedCount <= 1 << kIndexBits, "every seed index fits below the distance");
// The largest squared distance in the frame, shifted, still fits a Key.
static_assert(((std::int64_t{kFieldWidth - 1} * (kFieldWidth - 1) + std::int64_t{kFieldHeight - 1} * (kFieldHeight - 1))
               << kIndexBits) < INT32_MAX,
              "keys fit in 32 bits");

// Radii beyond this reach every pixel; clamping keeps the threshold in range.
constexpr Key kReachAll = 1 << 20;
static_assert(kReachAll > (kFieldWidth - 1) * (kFieldWidth - 1) + (kFieldHeight - 1) * (kFieldHeight - 1),
              "the clamp still reaches the farthest pixel");

constexpr int kLanes = 8;
constexpr int kBlock = 64; // columns kept in registers at once
static_assert(kFieldWidth % kBlock == 0, "rows split into whole blocks");
typedef Key KeyVector __attribute__((vector_size(kLanes * sizeof(Key))));

struct ColumnTable {
    // key part of seed k for column x: (x_k - x)^2 << 5 | k
    alignas(32) Key key[kSeedCount][kFieldWidth];
};

// keys[x] = the smallest of column.key[k][x] + rowTerm[k] over all seeds.
// Built for AVX2 where the processor has it, and for baseline x86-64 otherwise.
__attribute__((target_clones("avx2", "default"))) void NearestKeys(const ColumnTable& column,
                                                                   const Key (&rowTerm)[kSeedCount],
                                                                   Key (&keys)[kFieldWidth])
{
    constexpr int kVectors = kBlock / kLanes;
    for (int x0 = 0; x0 < kFieldWidth; x0 += kBlock) {
        KeyVector best[kVectors];
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) {
            best[v] = KeyVector{} + INT32_MAX;
        }
        for (int k = 0; k < kSeedCount; ++k) {
            const KeyVector term = KeyVector{} + rowTerm[k];
            const Key* source = &column.key[k][x0];
#pragma GCC unroll 8
            for (int v = 0; v < kVectors; ++v) {
                KeyVector candidate;
                std::memcpy(&candidate, source + v * kLanes, sizeof candidate);
                candidate += term;
                best[v] = candidate < best[v] ? candidate : best[v];
            }
        }
        std::memcpy(&keys[x0], best, sizeof best);
    }
}

// Keys below this threshold belong to pixels within the radius: d <= radius^2
// holds for a whole d exactly when d <= floor(radius^2).
Key PaintThreshold(float radius)
{
    const double r = radius;
    if (!(r >= 0)) return 0; // negative or NaN: no pixel is within reach
    const double reach = std::floor(r * r);
    const Key limit = reach >= kReachAll ? kReachAll : static_cast<Key>(reach);
    return (limit + 1) << kIndexBits;
}

} // namespace

void PlaceSeeds(CSeeds& seeds)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Five draws per seed, in this order: column, row, blue, green, red.
    for (CSeed& seed : seeds) {
        seed.x = std::rand() % kFieldWidth;
        seed.y = std::rand() % kFieldHeight;
        const auto blue = static_cast<std::uint8_t>(128 + std::rand() % 128);
        const auto green = static_cast<std::uint8_t>(128 + std::rand() % 128);
        const auto red = static_cast<std::uint8_t>(128 + std::rand() % 128);
        seed.color = CColor(red, green, blue, 255);
    }
}

void DrawField(const CSeeds& seeds, float radius)
{
    // Fill.
    ColumnTable column;
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        for (int x = 0; x < kFieldWidth; ++x) {
            const Key dx = seeds[k].x - x;
            column.key[k][x] = dx * dx << kIndexBits | static_cast<Key>(k);
        }
    }
    const Key threshold = PaintThreshold(radius);
    Key rowTerm[kSeedCount];
    alignas(32) Key keys[kFieldWidth];
    for (int y = 0; y < kFieldHeight; ++y) {
        for (std::size_t k = 0; k < seeds.size(); ++k) {
            const Key dy = seeds[k].y - y;
            rowTerm[k] = dy * dy << kIndexBits;
        }
        NearestKeys(column, rowTerm, keys);
        for (int x = 0; x < kFieldWidth; ++x) {
            const Key key = keys[x];
            if (key < threshold) screen.SetPixel(x, y, seeds[static_cast<std::size_t>(key & kIndexMask)].color);
        }
    }

    // Markers, after the fill so that they cover it.
    for (const CSeed& seed : seeds) {
        screen.SetPixel(seed.x, seed.y, kMarkerColor);
        screen.SetPixel(seed.x, seed.y - 1, kMarkerColor);
        screen.SetPixel(seed.x, seed.y + 1, kMarkerColor);
        screen.SetPixel(seed.x - 1, seed.y, kMarkerColor);
        screen.SetPixel(seed.x + 1, seed.y, kMarkerColor);
    }
}
