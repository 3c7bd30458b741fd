// Entry of the in-process tests. They run headless: SDL's dummy video driver
// with the software renderer, which lets CScreen::Open succeed without a
// display. Both are set here so that the test binary behaves the same however
// it is started.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
