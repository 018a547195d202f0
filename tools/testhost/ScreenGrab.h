#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oqhost
{

/** A rectangle of the X display's root window as 8-bit RGB, read without JUCE: the
    library's own JUCE is hidden inside liboq.so. */
struct ScreenGrab
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    /** Reads the area of $DISPLAY's root window; empty when there is no display. */
    static ScreenGrab read (int x, int y, int width, int height);

    std::uint32_t pixelAt (int x, int y) const; // 0xRRGGBB

    /** Writes the grab as a PNG file; false when the file cannot be written. */
    bool writePng (const std::string& path) const;
};

} // namespace oqhost
