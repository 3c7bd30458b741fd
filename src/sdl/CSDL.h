// CSDL: the program's one gateway to SDL.
//
// Every SDL function the program uses is wrapped here in an operation named
// after it without the SDL_ prefix. Checked operations never hand a failure
// back: they print "Error in <operation> : <SDL's error text>" on standard
// output and end the process with status 1. Unchecked operations pass their
// call straight through. CSDL keeps nothing; handles pass through unchanged.
#pragma once

#include <SDL.h>

class CSDL {
public:
    // Checked: a non-zero status or a null handle ends the process. So does
    // a video driver that shows no window (Init), or a renderer asked to be
    // accelerated that is not (CreateRenderer), unless the user named that
    // driver in SDL's environment variable for it.
    int Init(Uint32 flags);
    SDL_Window* CreateWindow(const char* title, int x, int y, int width, int height, Uint32 flags);
    SDL_Renderer* CreateRenderer(SDL_Window* window, int index, Uint32 flags);
    int SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    int RenderClear(SDL_Renderer* renderer);
    SDL_Texture* CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int width, int height);
    int UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
    int RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* destination);

    // Unchecked: passed straight through.
    void DestroyWindow(SDL_Window* window);
    void DestroyRenderer(SDL_Renderer* renderer);
    void DestroyTexture(SDL_Texture* texture);
    void Quit();
    void Delay(Uint32 ms);
    void RenderPresent(SDL_Renderer* renderer);
    int PollEvent(SDL_Event* event); // non-zero when an event was taken

    // The failure report with SDL's text for the last error; does not return.
    [[noreturn]] void Error(const char* where);
    // The same report with a text of the caller's, for failures SDL does not see.
    [[noreturn]] void Error(const char* where, const char* text);
};

extern CSDL sdl;
