// Prints SDL's own error text from SDL_Init under the environment it runs
// in, so that a test run outside a test binary (the program under Wine)
// expects SDL's words for, say, SDL_VIDEODRIVER=no-such-driver, and not a
// copy of them. Built for the target, with the program's own SDL.
#include <SDL.h>

#include <cstdio>

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        std::fprintf(stderr, "SDL_Init succeeded: there is no error text to print\n");
        SDL_Quit();
        return 1;
    }
    std::printf("%s\n", SDL_GetError());
    return 0;
}
