/*
 * Copies a rectangle of the X root window into packed RGB bytes and encodes such a grab as a PNG.
 * Xlib's entry points are looked up once, at the first read, and a missing library, symbol,
 * display or image gives back a grab of zero size. pixelAt and writePng rely on the layout that
 * read produces: rows from top to bottom, three bytes a pixel, no padding.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <zlib.h>

#include <fstream>

namespace oqhost
{
namespace
{
    // Xlib is loaded as JUCE loads it, so a host needs no link to it.
    struct Xlib
    {
        decltype (&::XOpenDisplay) openDisplay = nullptr;
        decltype (&::XCloseDisplay) closeDisplay = nullptr;
        decltype (&::XGetImage) getImage = nullptr;

        // The library handle is never closed, so the pointers stay valid for as long as the
        // process runs. A failed lookup leaves its pointer null, which usable() reports.
        Xlib()
        {
            if (auto* library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            {
                openDisplay = reinterpret_cast<decltype (openDisplay)> (::dlsym (library, "XOpenDisplay"));
                closeDisplay = reinterpret_cast<decltype (closeDisplay)> (::dlsym (library, "XCloseDisplay"));
                getImage = reinterpret_cast<decltype (getImage)> (::dlsym (library, "XGetImage"));
            }
        }

        bool usable() const { return openDisplay != nullptr && closeDisplay != nullptr && getImage != nullptr; }
    };

    void appendBigEndian (std::string& out, std::uint32_t value)
    {
        // PNG stores integers with the highest byte first: 640 (0x280) becomes 00 00 02 80.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((char) ((value >> shift) & 0xff));
    }

    void appendChunk (std::string& out, const char* type, const std::string& data)
    {
        appendBigEndian (out, (std::uint32_t) data.size());
        const auto start = out.size();
        out.append (type, 4);
        out += data;
        // The checksum covers type and data but not the length, so it starts after the length
        // field: 17 bytes for the 13-byte IHDR.
        const auto crc = ::crc32 (0, reinterpret_cast<const Bytef*> (out.data() + start), (uInt) (out.size() - start));
        appendBigEndian (out, (std::uint32_t) crc);
    }
} // namespace

ScreenGrab ScreenGrab::read (int x, int y, int w, int h)
{
    static const Xlib xlib;
    ScreenGrab grab;

    if (! xlib.usable())
        return grab;

    auto* display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return grab;

    if (auto* image = xlib.getImage (display, DefaultRootWindow (display), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap))
    {
        grab.width = w;
        grab.height = h;
        grab.rgb.reserve ((size_t) (w * h * 3));

        for (int row = 0; row < h; ++row)
        {
            for (int column = 0; column < w; ++column)
            {
                const auto pixel = XGetPixel (image, column, row);
                // Each mask keeps one channel and the shift brings it down to a byte: 0x336699
                // gives 0x33, 0x66, 0x99.
                grab.rgb.push_back ((std::uint8_t) ((pixel & image->red_mask) >> 16));
                grab.rgb.push_back ((std::uint8_t) ((pixel & image->green_mask) >> 8));
                grab.rgb.push_back ((std::uint8_t) (pixel & image->blue_mask));
            }
        }

        // XGetPixel and XDestroyImage are macros that call through the image itself, so they need
        // no looked-up symbol.
        XDestroyImage (image);
    }

    xlib.closeDisplay (display);
    return grab;
}

std::uint32_t ScreenGrab::pixelAt (int x, int y) const
{
    // Coordinates count from the grab's own corner and must lie inside it. With width 10, (2, 1)
    // starts at byte 36.
    const auto* p = rgb.data() + (size_t) ((y * width + x) * 3);
    return ((std::uint32_t) p[0] << 16) | ((std::uint32_t) p[1] << 8) | p[2];
}

bool ScreenGrab::writePng (const std::string& path) const
{
    std::string raw;

    for (int row = 0; row < height; ++row)
    {
        raw.push_back (0); // no filter
        raw.append (reinterpret_cast<const char*> (rgb.data()) + row * width * 3, (size_t) (width * 3));
    }

    // Holds the worst-case size going in; compress2 replaces it with the real one, to which the
    // buffer is then cut.
    auto packedSize = ::compressBound ((uLong) raw.size());
    std::string packed (packedSize, '\0');

    if (::compress2 (reinterpret_cast<Bytef*> (packed.data()), &packedSize, reinterpret_cast<const Bytef*> (raw.data()), (uLong) raw.size(), 6) != Z_OK)
        return false;

    packed.resize (packedSize);

    std::string header;
    appendBigEndian (header, (std::uint32_t) width);
    appendBigEndian (header, (std::uint32_t) height);
    // The explicit length keeps the zero bytes, which would otherwise end the string.
    header += std::string ("\x08\x02\x00\x00\x00", 5); // 8-bit RGB

    std::string png ("\x89PNG\r\n\x1a\n", 8);
    appendChunk (png, "IHDR", header);
    appendChunk (png, "IDAT", packed);
    appendChunk (png, "IEND", {});

    std::ofstream out (path, std::ios::binary);
    out << png;
    return out.good();
}

} // namespace oqhost
