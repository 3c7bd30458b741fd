// CColor: one 4-byte pixel, stored blue, green, red, alpha in that memory order.
//
// On the little-endian machines the program targets, the four bytes read as
// one 32-bit value are a<<24 | r<<16 | g<<8 | b, the layout of
// SDL_PIXELFORMAT_ARGB8888, so a buffer of cells uploads to the texture byte
// for byte.
#pragma once

#include <SDL_endian.h>

#include <cstdint>

class CColor {
public:
    std::uint8_t b;
    std::uint8_t g;
    std::uint8_t r;
    std::uint8_t a; // 255 is opaque

    // Opaque black.
    constexpr CColor() : b(0), g(0), r(0), a(255) {}

    constexpr CColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
        : b(blue), g(green), r(red), a(alpha)
    {
    }

    // Holds a packed ARGB8888 value unchanged.
    constexpr explicit CColor(std::uint32_t packed)
        : b(static_cast<std::uint8_t>(packed)), g(static_cast<std::uint8_t>(packed >> 8)),
          r(static_cast<std::uint8_t>(packed >> 16)), a(static_cast<std::uint8_t>(packed >> 24))
    {
    }

    constexpr std::uint32_t Packed() const
    {
        return std::uint32_t{a} << 24 | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | std::uint32_t{b};
    }

    constexpr bool operator==(CColor other) const { return Packed() == other.Packed(); }
    constexpr bool operator!=(CColor other) const { return !(*this == other); }
};

static_assert(sizeof(CColor) == 4, "a CColor is one 32-bit pixel");
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "CColor's memory order is ARGB8888 only on little-endian machines");
