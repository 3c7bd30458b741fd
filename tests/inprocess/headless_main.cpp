// Entry of the in-process tests. They run headless: SDL's dummy video driver
// with the software renderer, which lets CScreen::Open succeed without a
// display. Both are set here so that the test binary behaves the same however
// it is started. This is an ordinary console main on every platform, so SDL
// is told not to take it over.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
