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

    // The index x + y * width of the cell of (x, y), as an int, whether or not
    // it lies in the buffer. Indices that do not fit an int wrap as int
    // arithmetic does on the machines the program runs on; SetPixel and
    // GetPixel never wrap.
    int Index(int x, int y) const { return static_cast<int>(Offset(x, y)); }

    void SetPixel(int x, int y, CColor color)
    {
        const std::int64_t cell = BufferIndex(x, y);
        if (cell >= 0) pixels[cell] = color;
    }

    CColor GetPixel(int x, int y) const
    {
        const std::int64_t cell = BufferIndex(x, y);
        return cell >= 0 ? pixels[cell] : CColor();
    }

    // The run of count cells that starts at the cell of (x, y), or null when
    // any of them lies outside the buffer: one bounds check for a run of cells
    // that SetPixel would check one by one. Stores through the pointer are
    // SetPixel's stores, without reloading pixels and width for each.
    CColor* CellRun(int x, int y, int count)
    {
        const std::int64_t first = Offset(x, y);
        return first >= 0 && first + count <= CellCount() ? pixels + first : nullptr;
    }

    int width = 0;
    int height = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    CColor* pixels = nullptr; // null in direct mode

private:
    // The index of (x, y), worked out in 64 bits so that no coordinate can
    // wrap into the buffer. Every operation on a cell finds it through this.
    std::int64_t Offset(int x, int y) const { return x + std::int64_t{y} * width; }

    // The index of (x, y) when it lies in the buffer, or -1 when it does not;
    // one unsigned comparison rejects indices below 0 and past the end alike.
    std::int64_t BufferIndex(int x, int y) const
    {
        const std::int64_t cell = Offset(x, y);
        return static_cast<std::uint64_t>(cell) < static_cast<std::uint64_t>(CellCount()) ? cell : -1;
    }

    std::int64_t CellCount() const { return std::int64_t{width} * height; }
};

extern CScreen screen;
