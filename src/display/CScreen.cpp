// CScreen: opening, buffering, clearing, presenting and closing the screen.
// Every SDL call goes through sdl, so a failing checked call ends the process.
#include "display/CScreen.h"

#include "sdl/CSDL.h"

#include <cstring>
#include <new>

CScreen screen;

void CScreen::Open(const char* title, int columns, int rows)
{
    sdl.Init(SDL_INIT_VIDEO);
    width = columns;
    height = rows;
    window = sdl.CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
}

void CScreen::CreateBuffer()
{
    texture = sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    const auto cells = static_cast<std::size_t>(CellCount());
    pixels = new (std::nothrow) CColor[cells];
    // Running out of memory is reported like a failing SDL call, not left to abort().
    if (pixels == nullptr) sdl.Error("CScreen::CreateBuffer", "Out of memory");
    std::memset(static_cast<void*>(pixels), 0, cells * sizeof(CColor));
}

void CScreen::Clear(CColor color)
{
    if (pixels != nullptr) {
        for (std::int64_t cell = 0; cell < CellCount(); ++cell) pixels[cell] = color;
        return;
    }
    sdl.SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
    sdl.RenderClear(renderer);
}

void CScreen::Present()
{
    if (pixels != nullptr) {
        sdl.UpdateTexture(texture, nullptr, pixels, width * static_cast<int>(sizeof(CColor)));
        sdl.RenderCopy(renderer, texture, nullptr, nullptr);
    }
    sdl.RenderPresent(renderer);
}

void CScreen::Close()
{
    // Release in the reverse order of creation.
    if (pixels != nullptr) {
        delete[] pixels;
        pixels = nullptr;
        sdl.DestroyTexture(texture);
        texture = nullptr;
    }
    sdl.DestroyRenderer(renderer);
    renderer = nullptr;
    sdl.DestroyWindow(window);
    window = nullptr;
    sdl.Quit();
}
