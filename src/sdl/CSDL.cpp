// CSDL: checked and unchecked wrappers around the SDL functions the program uses.
#include "sdl/CSDL.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

CSDL sdl;

namespace {

// Whether the user set the environment variable in which SDL reads a
// choice of driver.
bool UserSet(const char* variable)
{
    const char* value = SDL_getenv(variable);
    return value != nullptr && *value != '\0';
}

// SDL's video drivers that open no window anyone can see.
bool ShowsNothing(const char* driver)
{
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace

int CSDL::Init(Uint32 flags)
{
    const int result = SDL_Init(flags);
    if (result != 0) Error("CSDL::Init");
    // Where there is no display, some SDL versions (Debian 12's 2.26) fall
    // back to a driver that draws into memory alone, and the program would
    // run with no window to close. Such a driver is used only when the user
    // asked for one, in SDL 2's variable or in SDL 3's.
    const char* driver = (flags & SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    if (ShowsNothing(driver) && !UserSet("SDL_VIDEODRIVER") && !UserSet("SDL_VIDEO_DRIVER")) {
        const std::string text = std::string("No display to show the window on: SDL found only its ") + driver +
                                 " video driver, which shows nothing";
        Error("CSDL::Init", text.c_str());
    }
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
    // SDL 2 creates no renderer without acceleration when asked for one,
    // unless the user named a render driver; SDL 3, which has no such
    // request, hands back whatever renderer it can make, its software one
    // included. A renderer asked to be accelerated that is not counts as
    // the failure, on every SDL.
    SDL_RendererInfo info;
    if ((flags & SDL_RENDERER_ACCELERATED) != 0 && !UserSet("SDL_RENDER_DRIVER") &&
        SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) == 0) {
        const std::string text = std::string("SDL made its ") + info.name + " renderer, which is not accelerated";
        Error("CSDL::CreateRenderer", text.c_str());
    }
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
