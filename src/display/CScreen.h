// CScreen: the window, its renderer, one texture and a pixel buffer in memory.
//
// Direct mode (after Open): Clear goes straight to the renderer.
// Buffer mode (after CreateBuffer): Clear, SetPixel and GetPixel work on the
// buffer, and Present uploads the whole buffer to the texture and shows it.
//
// The buffer holds width * height cells, row after row from the top; the cell
// of (x, y) has index x + y * width and a row is width * 4 bytes. Coordinates
// are not clipped, so an x just outside a row lands in the neighbouring row.
// An index outside the buffer is never touched: SetPixel drops the write and
// GetPixel returns opaque black.
//
// Only Close releases anything; after a failure report the operating system
// takes back what was open.
#pragma once

#include "display/CColor.h"

#include <SDL.h>

#include <cstdint>

class CScreen {
public:
    void Open(const char* title, int columns, int rows);
    void CreateBuffer();
    void Clear(CColor color);
    void Present();
    void Close();

    void SetPixel(int x, int y, CColor color)
    {
        const std::int64_t cell = Cell(x, y);
        if (cell >= 0) pixels[cell] = color;
    }

    // The cells of (x, y) and the count - 1 cells after it, or null when any
    // of them lies outside the buffer: one bounds check for a run of cells
    // that SetPixel would check one by one. Stores through the pointer are
    // SetPixel's stores, without reloading pixels and width for each.
    CColor* Cells(int x, int y, int count)
    {
        const std::int64_t first = x + std::int64_t{y} * width;
        return first >= 0 && first + count <= CellCount() ? pixels + first : nullptr;
    }

    CColor GetPixel(int x, int y) const
    {
        const std::int64_t cell = Cell(x, y);
        return cell >= 0 ? pixels[cell] : CColor();
    }

    int width = 0;
    int height = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    CColor* pixels = nullptr; // null in direct mode

private:
    // The buffer index of (x, y), or -1 when it lies outside the buffer.
    // Worked out in 64 bits so that no coordinate can wrap into the buffer;
    // one unsigned comparison rejects indices below 0 and past the end alike.
    std::int64_t Cell(int x, int y) const
    {
        const std::int64_t cell = x + std::int64_t{y} * width;
        return static_cast<std::uint64_t>(cell) < static_cast<std::uint64_t>(CellCount()) ? cell : -1;
    }

    std::int64_t CellCount() const { return std::int64_t{width} * height; }
};

extern CScreen screen;
