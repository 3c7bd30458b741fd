// The seed field: seed placement and the per-frame region-growth drawing.
//
// DrawField's search is exact integer arithmetic. The candidates of a pixel
// are keyed as 32 * d + k, d the squared distance to seed k, so the smallest
// key names the nearest seed and, among equally near seeds, the lowest index,
// just as a strictly-smaller search from seed 0 upwards would.
//
// To keep a row's work in registers and first-level cache, the key is split:
//   32 * d + k = 32 * x^2 + [32 * (x_k^2 + (y_k - y)^2) - 64 * x_k * x0] + [k - 64 * x_k * j]
// for column x = x0 + j of a block of kBlock columns starting at x0. The
// first term is the same for every seed, so the minimum is taken over the
// other two: one per-seed constant for the block, plus per-seed offsets
// that step by -64 * x_k * 8 from one 8 columns to the next, made once per
// call. A block then costs one add and one minimum per seed for every 8
// pixels, with nothing to load but the seed's constant, its first offsets
// and its step. All terms stay well inside 32 bits.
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

constexpr std::int64_t kFarthest =
    std::int64_t{kFieldWidth - 1} * (kFieldWidth - 1) + std::int64_t{kFieldHeight - 1} * (kFieldHeight - 1);
static_assert(kFarthest << kIndexBits < INT32_MAX, "keys fit in 32 bits");

// Radii beyond this reach every pixel; clamping keeps the threshold in range.
constexpr Key kReachAll = 1 << 20;
static_assert(kReachAll > kFarthest, "the clamp still reaches the farthest pixel");

constexpr int kLanes = 8;
// The columns whose best keys are kept in registers at once. 64 take 8 of
// AVX2's 16 registers, or 16 of arm64's 32 128-bit ones. WebAssembly's
// vectors are 128 bits too, but a browser on x86-64 has at most 16 such
// registers and keeps one for itself, so there 64 columns spill and 32 do not.
#if defined(__wasm__)
constexpr int kBlock = 32;
#else
constexpr int kBlock = 64;
#endif
constexpr int kBlockVectors = kBlock / kLanes;
constexpr int kBlocks = kFieldWidth / kBlock;
static_assert(kFieldWidth % kBlock == 0, "rows split into whole blocks");
typedef Key KeyVector __attribute__((vector_size(kLanes * sizeof(Key))));

// What the search needs of the seeds, made once per call.
struct SearchTables {
    KeyVector offset[kSeedCount];             // k - 64 * x_k * j, column j of a block's first 8
    Key step[kSeedCount];                     // -64 * x_k * 8: from 8 columns to the next 8
    Key blockSlope[kBlocks][kSeedCount];      // 64 * x_k * x0 for the block starting at x0
    KeyVector square[kBlocks][kBlockVectors]; // 32 * x^2 for column x
};

// Fills row y: finds the nearest seed of every pixel and paints the pixels
// within reach. rowTerm[k] is 32 * (x_k^2 + (y_k - y)^2); a pixel is within
// reach when its key is below threshold. Each block is painted right after
// its search, so that its stores drain while the next block is searched.
// Always inlined, so that each kernel below is compiled for its own target.
[[gnu::always_inline]] inline void FillRowBody(const SearchTables& tables, const Key (&rowTerm)[kSeedCount],
                                               Key threshold, const CColor (&colors)[kSeedCount], int y)
{
    // Every seed's constant for every block of the row.
    Key blockTerm[kBlocks][kSeedCount];
    for (int block = 0; block < kBlocks; ++block)
        for (int k = 0; k < kSeedCount; ++k) blockTerm[block][k] = rowTerm[k] - tables.blockSlope[block][k];

    for (int block = 0; block < kBlocks; ++block) {
        const Key x0 = block * kBlock;
        KeyVector best[kBlockVectors];
        KeyVector first = tables.offset[0] + blockTerm[block][0];
#pragma GCC unroll 8
        for (int v = 0; v < kBlockVectors; ++v, first += tables.step[0]) best[v] = first;
        for (int k = 1; k < kSeedCount; ++k) {
            KeyVector candidate = tables.offset[k] + blockTerm[block][k];
            const KeyVector step = KeyVector{} + tables.step[k];
#pragma GCC unroll 8
            for (int v = 0; v < kBlockVectors; ++v, candidate += step)
                best[v] = candidate < best[v] ? candidate : best[v];
        }

        // The owner of every pixel in reach, -1 elsewhere.
        Key owners[kBlock];
        KeyVector anyWithin{};
        KeyVector allWithin = KeyVector{} - 1;
#pragma GCC unroll 8
        for (int v = 0; v < kBlockVectors; ++v) {
            const KeyVector key = best[v] + tables.square[block][v];
            const KeyVector within = key < threshold; // -1 in every lane within reach
            const KeyVector owner = within ? key & kIndexMask : KeyVector{} - 1;
            std::memcpy(&owners[static_cast<std::size_t>(v) * kLanes], &owner, sizeof owner);
            anyWithin |= within;
            allWithin &= within;
        }
        Key any = 0;
        Key all = -1;
#pragma GCC unroll 8
        for (int lane = 0; lane < kLanes; ++lane) {
            any |= anyWithin[lane];
            all &= allWithin[lane];
        }

        // Whole blocks in or out of reach are the common case; they need no
        // test per pixel. The block's cells are checked against the buffer
        // once; a buffer too small for them (never the program's own) takes
        // SetPixel's check for every pixel.
        if (any == 0) continue;
        CColor* const cells = screen.CellRun(x0, y, kBlock);
        if (cells == nullptr) {
            for (int j = 0; j < kBlock; ++j)
                if (owners[j] >= 0) screen.SetPixel(x0 + j, y, colors[owners[j]]);
        } else if (all != 0) {
            for (int j = 0; j < kBlock; ++j) cells[j] = colors[owners[j]];
        } else {
            for (int j = 0; j < kBlock; ++j)
                if (owners[j] >= 0) cells[j] = colors[owners[j]];
        }
    }
}

using RowKernel = void (*)(const SearchTables&, const Key (&)[kSeedCount], Key, const CColor (&)[kSeedCount], int);

void FillRowBaseline(const SearchTables& tables, const Key (&rowTerm)[kSeedCount], Key threshold,
                     const CColor (&colors)[kSeedCount], int y)
{
    FillRowBody(tables, rowTerm, threshold, colors, y);
}

// On x86, 64-bit and 32-bit, the row kernel is built a second time for
// AVX2, and the first call of DrawField asks the processor once which of the
// two it can run. This needs nothing of the loader, so it works on every x86
// system. (The 32-bit baseline, i686, has no vector unit at all, so the
// second kernel matters most there.) A baseline-only build lets the tests
// check the baseline kernel on machines that have AVX2. Elsewhere the
// compiler's own vector code for the target is the only kernel.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(CELLGARTH_BASELINE_ONLY)
[[gnu::target("avx2")]] void FillRowAvx2(const SearchTables& tables, const Key (&rowTerm)[kSeedCount], Key threshold,
                                         const CColor (&colors)[kSeedCount], int y)
{
    FillRowBody(tables, rowTerm, threshold, colors, y);
}

RowKernel ChooseRowKernel()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? FillRowAvx2 : FillRowBaseline;
}
#else
RowKernel ChooseRowKernel() { return FillRowBaseline; }
#endif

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

// glibc's time() fails and answers -1 once the time no longer fits a 32-bit
// time_t, from 2038-01-19 on, and every run would then place the same
// seeds: the build asks 32-bit targets for a 64-bit one
// (cmake/platform-Linux.cmake), and a build without it stops here.
#ifdef __GLIBC__
static_assert(sizeof(std::time_t) >= 8, "a 32-bit time_t: build with -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64");
#endif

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
    SearchTables tables;
    CColor colors[kSeedCount];
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        colors[k] = seeds[k].color;
        const Key slope = 64 * seeds[k].x;
        for (int block = 0; block < kBlocks; ++block) tables.blockSlope[block][k] = slope * block * kBlock;
        for (int j = 0; j < kLanes; ++j) tables.offset[k][j] = static_cast<Key>(k) - slope * j;
        tables.step[k] = -slope * kLanes;
    }
    for (int x = 0; x < kFieldWidth; ++x)
        tables.square[x / kBlock][x % kBlock / kLanes][x % kLanes] = x * x << kIndexBits;
    const Key threshold = PaintThreshold(radius);
    static const RowKernel fillRow = ChooseRowKernel();
    Key rowTerm[kSeedCount];
    for (int y = 0; y < kFieldHeight; ++y) {
        for (std::size_t k = 0; k < seeds.size(); ++k) {
            const Key dy = seeds[k].y - y;
            rowTerm[k] = (seeds[k].x * seeds[k].x + dy * dy) << kIndexBits;
        }
        fillRow(tables, rowTerm, threshold, colors, y);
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
