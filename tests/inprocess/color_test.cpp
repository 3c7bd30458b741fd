// CColor: memory order, packed value and construction.
#include "display/CColor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

std::array<std::uint8_t, 4> MemoryBytes(CColor color)
{
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &color, bytes.size());
    return bytes;
}

std::uint32_t MemoryWord(CColor color)
{
    std::uint32_t word = 0;
    std::memcpy(&word, &color, sizeof word);
    return word;
}

// Every value of every channel: alone, in its own byte of the ARGB8888
// word; packed, the same word; and with four different values at once, in
// memory in the order blue, green, red, alpha.
TEST(Color, StoresBlueGreenRedAlphaInMemoryEachInItsOwnByteOfTheArgbWord)
{
    for (unsigned v = 0; v <= 255; ++v) {
        const auto c = static_cast<std::uint8_t>(v);
        EXPECT_EQ(MemoryWord(CColor(c, 0, 0, 0)), v << 16);
        EXPECT_EQ(MemoryWord(CColor(0, c, 0, 0)), v << 8);
        EXPECT_EQ(MemoryWord(CColor(0, 0, c, 0)), v);
        EXPECT_EQ(MemoryWord(CColor(0, 0, 0, c)), v << 24);
        EXPECT_EQ(CColor(c, c, 0, c).Packed(), MemoryWord(CColor(c, c, 0, c)));
        const auto green = static_cast<std::uint8_t>(v + 1);
        const auto blue = static_cast<std::uint8_t>(v + 2);
        const auto alpha = static_cast<std::uint8_t>(v + 3);
        EXPECT_EQ(MemoryBytes(CColor(c, green, blue, alpha)), (std::array<std::uint8_t, 4>{blue, green, c, alpha}));
    }
}

TEST(Color, DefaultIsOpaqueBlack)
{
    const CColor color;
    EXPECT_EQ(color.r, 0);
    EXPECT_EQ(color.g, 0);
    EXPECT_EQ(color.b, 0);
    EXPECT_EQ(color.a, 255);
}

TEST(Color, HoldsAPackedValueUnchanged)
{
    for (const std::uint32_t packed : {0x00000000u, 0xFF000000u, 0x04010203u, 0x80FF7F01u, 0xFFFFFFFFu}) {
        const CColor color(packed);
        EXPECT_EQ(MemoryWord(color), packed);
        EXPECT_EQ(color.Packed(), packed);
    }
    EXPECT_EQ(CColor(0x04010203u), CColor(1, 2, 3, 4));
}

} // namespace
