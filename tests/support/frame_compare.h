// Exact frame comparison for tests: on a mismatch it says how many pixels
// differ and where the first one is, and writes both frames as PPM files
// for a person to open, into the test binary's own folder in the build tree
// (CELLGARTH_DUMP_DIR), whatever directory the test was started from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void WritePpm(const std::string& path, const std::vector<std::uint32_t>& frame, int width)
{
    const int height = static_cast<int>(frame.size()) / width;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (const std::uint32_t p : frame)
        out << static_cast<char>(p >> 16 & 0xFF) << static_cast<char>(p >> 8 & 0xFF) << static_cast<char>(p & 0xFF);
}

inline testing::AssertionResult SameFrame(const std::vector<std::uint32_t>& actual,
                                          const std::vector<std::uint32_t>& expected, int width,
                                          const std::string& name)
{
    if (actual.size() != expected.size())
        return testing::AssertionFailure() << name << ": " << actual.size() << " pixels, expected " << expected.size();
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i] && differing++ == 0) first = i;
    }
    if (differing == 0) return testing::AssertionSuccess();
    const std::filesystem::path directory = CELLGARTH_DUMP_DIR;
    std::filesystem::create_directories(directory);
    const std::string actualPath = (directory / (name + "-actual.ppm")).string();
    const std::string expectedPath = (directory / (name + "-expected.ppm")).string();
    WritePpm(actualPath, actual, width);
    WritePpm(expectedPath, expected, width);
    const auto w = static_cast<std::size_t>(width);
    return testing::AssertionFailure() << name << ": " << differing << " pixels differ, the first at (" << first % w
                                       << ", " << first / w << "): 0x" << std::hex << actual[first] << " instead of 0x"
                                       << expected[first] << "; see " << actualPath << " and " << expectedPath;
}
