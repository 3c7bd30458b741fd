// DrawField against the literal per-pixel loop it replaces, over the same
// seeds and a spread of radii. Both must leave the same buffer before
// anything is timed. The same source is built for Linux and for Windows,
// whose build runs under Wine. Its main is an ordinary console main on every
// platform, so SDL is told not to take it over.
#define SDL_MAIN_HANDLED
#include "app/SeedField.h"
#include "display/CScreen.h"
#include "harness/literal_field.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

const CSeeds& BenchSeeds()
{
    static const CSeeds seeds = SeedsFor(20261222);
    return seeds;
}

void DrawLiteralIntoScreen(const CSeeds& seeds, float radius)
{
    DrawLiteralField(seeds, radius, [](int x, int y, CColor color) { screen.SetPixel(x, y, color); });
}

std::vector<std::uint32_t> Buffer()
{
    std::vector<std::uint32_t> cells;
    cells.reserve(static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height));
    for (int i = 0; i < screen.width * screen.height; ++i) cells.push_back(screen.pixels[i].Packed());
    return cells;
}

bool SameBuffers(float radius)
{
    screen.Clear(CColor(0, 0, 0, 255));
    DrawField(BenchSeeds(), radius);
    const std::vector<std::uint32_t> fast = Buffer();
    screen.Clear(CColor(0, 0, 0, 255));
    DrawLiteralIntoScreen(BenchSeeds(), radius);
    return fast == Buffer();
}

const std::vector<float> kRadii = {1, 50, 200, 400, 800};

// Times one way of drawing the field at the benchmark's radius.
template <typename Draw> void TimeDrawing(benchmark::State& state, Draw draw)
{
    const auto radius = static_cast<float>(state.range(0));
    for (auto _ : state) {
        draw(BenchSeeds(), radius);
        benchmark::DoNotOptimize(screen.pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFieldWidth * kFieldHeight);
}

void BM_DrawField(benchmark::State& state) { TimeDrawing(state, DrawField); }

void BM_DrawFieldLiteral(benchmark::State& state) { TimeDrawing(state, DrawLiteralIntoScreen); }

void Radii(benchmark::internal::Benchmark* b)
{
    for (float r : kRadii) b->Arg(static_cast<long>(r));
}

BENCHMARK(BM_DrawField)->Apply(Radii)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFieldLiteral)->Apply(Radii)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The screen's buffer is real, but no display is needed for it.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
    screen.Open("field bench", kFieldWidth, kFieldHeight);
    screen.CreateBuffer();
    for (float radius : kRadii) {
        if (!SameBuffers(radius)) {
            std::fprintf(stderr, "DrawField and the literal loop differ at radius %g\n", static_cast<double>(radius));
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    screen.Close();
    return 0;
}
