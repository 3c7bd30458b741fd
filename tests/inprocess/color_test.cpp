// CColor: memory order, packed value and construction.
#include "display/CColor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

std::uint32_t MemoryWord(CColor color)
{
    std::uint32_t word = 0;
    std::memcpy(&word, &color, sizeof word);
    return word;
}

TEST(Color, StoresBlueGreenRedAlphaInMemory)
{
    const CColor color(1, 2, 3, 4);
    unsigned char bytes[4];
    std::memcpy(bytes, &color, sizeof bytes);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(MemoryWord(color), 4u * 16777216u + 1u * 65536u + 2u * 256u + 3u);
}

TEST(Color, EveryChannelValueLandsInItsOwnByteOfTheArgbWord)
{
    for (unsigned v = 0; v <= 255; ++v) {
        const auto c = static_cast<std::uint8_t>(v);
        EXPECT_EQ(MemoryWord(CColor(c, 0, 0, 0)), v << 16);
        EXPECT_EQ(MemoryWord(CColor(0, c, 0, 0)), v << 8);
        EXPECT_EQ(MemoryWord(CColor(0, 0, c, 0)), v);
        EXPECT_EQ(MemoryWord(CColor(0, 0, 0, c)), v << 24);
        EXPECT_EQ(CColor(c, c, 0, c).Packed(), MemoryWord(CColor(c, c, 0, c)));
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
