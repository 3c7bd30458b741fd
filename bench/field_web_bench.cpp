// DrawField's time per frame in the browser, where Google Benchmark is not
// built: each radius drawn many times into a real 640 x 480 buffer, timed
// with the browser's clock, and the median printed. It checks first that
// DrawField leaves the same buffer as the literal per-pixel loop.
//
// The browser's clock counts in steps of 0.1 ms, a fifth of one call, so
// calls are timed in batches of kBatch, each batch taking 10 ms or more, and
// a call's time is its batch's time divided by kBatch.
#include "app/SeedField.h"
#include "display/CScreen.h"
#include "harness/literal_field.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBatch = 32;
constexpr int kBatches = 15;

// Microseconds per call: the median over the batches, and the lowest and highest.
struct Times {
    double median;
    double lowest;
    double highest;
};

Times TimeBatches(const CSeeds& seeds, float radius)
{
    for (int call = 0; call < kBatch; ++call) DrawField(seeds, radius);
    std::vector<double> times;
    for (int batch = 0; batch < kBatches; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < kBatch; ++call) DrawField(seeds, radius);
        const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
        times.push_back(elapsed.count() / kBatch);
    }
    std::sort(times.begin(), times.end());
    return {times[kBatches / 2], times.front(), times.back()};
}

} // namespace

int main()
{
    // The buffer alone: drawing needs no window.
    std::vector<CColor> cells(static_cast<std::size_t>(kFieldWidth) * kFieldHeight);
    screen.width = kFieldWidth;
    screen.height = kFieldHeight;
    screen.pixels = cells.data();
    const CSeeds seeds = SeedsFor(20261222);
    // The browser first runs the code as compiled in haste, and swaps in its
    // optimised build when that is ready: 256 calls, a quarter of a second,
    // go unmeasured before the first radius so that every radius times the
    // optimised code.
    for (int call = 0; call < 256; ++call) DrawField(seeds, 800);
    for (const float radius : {1.0f, 50.0f, 200.0f, 400.0f, 800.0f}) {
        screen.Clear(CColor(0, 0, 0, 255));
        DrawField(seeds, radius);
        const std::vector<CColor> fast = cells;
        screen.Clear(CColor(0, 0, 0, 255));
        DrawLiteralField(seeds, radius, [](int x, int y, CColor color) { screen.SetPixel(x, y, color); });
        if (!std::equal(fast.begin(), fast.end(), cells.begin())) {
            std::printf("DrawField and the literal loop differ at radius %g\n", static_cast<double>(radius));
            return 1;
        }
        const Times times = TimeBatches(seeds, radius);
        std::printf("DrawField radius %g: median %.0f us (%.0f to %.0f) over %d batches of %d calls\n",
                    static_cast<double>(radius), times.median, times.lowest, times.highest, kBatches, kBatch);
    }
    screen.pixels = nullptr;
    return 0;
}
