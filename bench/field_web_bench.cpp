// DrawField's time per frame in the browser, where Google Benchmark is not
// built: each radius drawn many times into a real 640 x 480 buffer, timed
// with the browser's clock, and the median printed. It checks first that
// DrawField leaves the same buffer as the literal per-pixel loop.
#include "app/SeedField.h"
#include "display/CScreen.h"
#include "support/literal_field.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 31;

double MedianMicroseconds(const CSeeds& seeds, float radius)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        DrawField(seeds, radius);
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
    return times[kRuns / 2];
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
        std::printf("DrawField radius %g: median %.0f us over %d runs\n", static_cast<double>(radius),
                    MedianMicroseconds(seeds, radius), kRuns);
    }
    std::printf("done\n");
    screen.pixels = nullptr;
    return 0;
}
