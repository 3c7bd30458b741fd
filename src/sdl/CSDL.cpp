// CSDL: checked and unchecked wrappers around the SDL functions the program uses.
#include "sdl/CSDL.h"

#include <cstdio>
#include <cstdlib>

CSDL sdl;

int CSDL::Init(Uint32 flags)
{
    const int result = SDL_Init(flags);
    if (result != 0) Error("CSDL::Init");
    return result;
}

SDL_Window* CSDL::CreateWindow(const char* title, int x, int y, int width, int height, Uint32 flags)
{
    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (window == nullptr) Error("CSDL::CreateWindow");
    return window;
}

SDL_Renderer* CSDL::CreateRenderer(SDL_Window* window, int index, Uint32 flags)
{
    SDL_Renderer* renderer = SDL_CreateRenderer(window, index, flags);
    if (renderer == nullptr) Error("CSDL::CreateRenderer");
    return renderer;
}

int CSDL::SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    const int result = SDL_SetRenderDrawColor(renderer, r, g, b, a);
    if (result != 0) Error("CSDL::SetRenderDrawColor");
    return result;
}

int CSDL::RenderClear(SDL_Renderer* renderer)
{
    const int result = SDL_RenderClear(renderer);
    if (result != 0) Error("CSDL::RenderClear");
    return result;
}

SDL_Texture* CSDL::CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int width, int height)
{
    SDL_Texture* texture = SDL_CreateTexture(renderer, format, access, width, height);
    if (texture == nullptr) Error("CSDL::CreateTexture");
    return texture;
}

int CSDL::UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch)
{
    const int result = SDL_UpdateTexture(texture, rect, pixels, pitch);
    if (result != 0) Error("CSDL::UpdateTexture");
    return result;
}

int CSDL::RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* destination)
{
    const int result = SDL_RenderCopy(renderer, texture, source, destination);
    if (result != 0) Error("CSDL::RenderCopy");
    return result;
}

void CSDL::DestroyWindow(SDL_Window* window) { SDL_DestroyWindow(window); }

void CSDL::DestroyRenderer(SDL_Renderer* renderer) { SDL_DestroyRenderer(renderer); }

void CSDL::DestroyTexture(SDL_Texture* texture) { SDL_DestroyTexture(texture); }

void CSDL::Quit() { SDL_Quit(); }

void CSDL::Delay(Uint32 ms) { SDL_Delay(ms); }

void CSDL::RenderPresent(SDL_Renderer* renderer) { SDL_RenderPresent(renderer); }

int CSDL::PollEvent(SDL_Event* event) { return SDL_PollEvent(event); }

void CSDL::Error(const char* where) { Error(where, SDL_GetError()); }

void CSDL::Error(const char* where, const char* text)
{
    // exit() rather than _exit(): standard output is flushed on the way out.
    // Nothing of SDL is released; the operating system takes it back.
    std::printf("Error in %s : %s\n", where, text);
    std::exit(1);
}
