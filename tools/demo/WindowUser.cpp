#include "WindowUser.h"

#include <chrono>

namespace oqdemo
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // A blinking caret changes fewer pixels than this; the thinking animation and the
    // logo's colour sweep change more.
    constexpr std::size_t stillnessTolerance = 100;
    constexpr int stillForMs = 700;
    constexpr int settleTimeoutMs = 20000;
    constexpr int focusTimeoutMs = 3000;

    std::size_t differingPixels (const oqhost::ScreenGrab& a, const oqhost::ScreenGrab& b)
    {
        if (a.rgb.size() != b.rgb.size())
            return a.rgb.size() + b.rgb.size();

        std::size_t count = 0;

        for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3)
            count += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2] ? 1 : 0;

        return count;
    }
} // namespace

WindowUser::WindowUser (oqhost::PumpFunction pumpFunction, WindowBounds windowBounds)
    : pump (pumpFunction), bounds (windowBounds)
{
}

bool WindowUser::waitForTheSignedInUser()
{
    // The button's light icon in its 16-pixel square at (16, 8) of the dark title bar.
    const auto showsButton = [this]
    {
        const auto picture = grab();

        for (int y = 8; picture.width > 32 && picture.height > 24 && y < 24; ++y)
            for (int x = 16; x < 32; ++x)
                if (const auto rgb = picture.pixelAt (x, y); ((rgb >> 16) & 0xff) > 0x60 && ((rgb >> 8) & 0xff) > 0x60)
                    return true;

        return false;
    };

    return oqhost::pumpUntil (pump, showsButton, 30000);
}

void WindowUser::post (const std::string& prompt)
{
    // The input spans the page's width above an 8-pixel margin at its bottom.
    clickAndWaitForFocus (bounds.x + bounds.width / 3, bounds.y + bounds.height - 20);
    input.type (prompt);
    oqhost::pumpFor (pump, 200);
    input.pressReturn();
}

void WindowUser::pressHistoryButton()
{
    // Second from the left in the 32-pixel title bar.
    clickAndWaitForFocus (bounds.x + 56, bounds.y + 16);
}

oqhost::ScreenGrab WindowUser::look()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (settleTimeoutMs);
    auto reference = grab();
    auto stillSince = Clock::now();

    // Compared with the picture at the start of the still time, so that a slow animation counts as moving.
    while (Clock::now() < deadline && Clock::now() - stillSince < std::chrono::milliseconds (stillForMs))
    {
        oqhost::pumpFor (pump, 50);
        auto next = grab();

        if (differingPixels (reference, next) > stillnessTolerance)
        {
            reference = std::move (next);
            stillSince = Clock::now();
        }
    }

    return grab();
}

oqhost::ScreenGrab WindowUser::grab() const
{
    return oqhost::ScreenGrab::read (bounds.x, bounds.y, bounds.width, bounds.height);
}

void WindowUser::clickAndWaitForFocus (int x, int y)
{
    input.click (x, y);
    oqhost::pumpUntil (pump, [this] { return input.focusIsUnderPointer(); }, focusTimeoutMs);
    oqhost::pumpFor (pump, 100);
}

} // namespace oqdemo
