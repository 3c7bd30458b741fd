// Writes the model's finished picture for each seeding time from FIRST to
// LAST, as DIR/finished-<time>.ppm. Built for the target platform and run
// there, so that the seeds come from that platform's own C library, just as
// the program's do; a test that knows only roughly when the program started
// compares its window with each of these.
#include "harness/literal_field.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FIRST LAST DIR\n", argv[0]);
        return 2;
    }
    const unsigned long first = std::strtoul(argv[1], nullptr, 10);
    const unsigned long last = std::strtoul(argv[2], nullptr, 10);
    for (unsigned long seed = first; seed <= last; ++seed) {
        const Frame frame = ModelFrame(SeedsFor(static_cast<unsigned>(seed)), 1e7f, BlackFrame());
        const std::string path = std::string(argv[3]) + "/finished-" + std::to_string(seed) + ".ppm";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        std::fprintf(out, "P6\n%d %d\n255\n", kFieldWidth, kFieldHeight);
        for (const std::uint32_t p : frame) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, sizeof rgb, out);
        }
        if (std::fclose(out) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
