// Prints SDL's own error text for a failure that the program can meet, so
// that a test run outside a test binary (the program under Wine, the page
// in a browser) expects SDL's words, not a copy of them. Built for the
// target, with the program's own SDL, and run where the program runs.
//   cellgarth2_sdl_text            SDL_Init's text, under the environment it
//                                  runs in (say SDL_VIDEODRIVER=no-such-driver)
//   cellgarth2_sdl_text renderer   SDL_CreateRenderer's text for an
//                                  accelerated renderer, where none can be made
#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

// The text SDL left, printed; status 1 when the call it follows succeeded.
int PrintError(bool failed, const char* call)
{
    if (!failed) {
        std::fprintf(stderr, "%s succeeded: there is no error text to print\n", call);
        return 1;
    }
    std::printf("%s\n", SDL_GetError());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool renderer = argc == 2 && std::strcmp(argv[1], "renderer") == 0;
    if (argc > 2 || (argc == 2 && !renderer)) {
        std::fprintf(stderr, "usage: %s [renderer]\n", argv[0]);
        return 2;
    }
    const bool initFailed = SDL_Init(SDL_INIT_VIDEO) != 0;
    if (!renderer) return PrintError(initFailed, "SDL_Init");
    SDL_Window* window =
        initFailed ? nullptr : SDL_CreateWindow("probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 48, 0);
    if (window == nullptr) {
        std::fprintf(stderr, "no window to ask for a renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* made = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    const int status = PrintError(made == nullptr, "SDL_CreateRenderer");
    if (made != nullptr) SDL_DestroyRenderer(made);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
