#include "FakeServices.h"
#include "HostPump.h"
#include "HostStrings.h"
#include "OqLibrary.h"
#include "RecordingClient.h"
#include "ScreenGrab.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace
{
    const oqhost::OqLibrary& liboq()
    {
        static const oqhost::OqLibrary library (OQ_LIBRARY_PATH);
        return library;
    }

    /** The library's settings folder in this test's own home. */
    std::string settingsFolder()
    {
        const auto* config = std::getenv ("XDG_CONFIG_HOME");
        const std::string base = config != nullptr && config[0] == '/' ? config : std::string (std::getenv ("HOME")) + "/.config";
        ::mkdir (base.c_str(), 0700);
        ::mkdir ((base + "/OQ").c_str(), 0700);
        return base + "/OQ";
    }

    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return oqhost::pumpUntil (liboq().pumpMessages, condition, timeoutMs);
    }

    int channel (std::uint32_t rgb, int shift) { return (int) ((rgb >> shift) & 0xff); }

    /** The title bar's grey, or that grey under the tutorial's 15 % dimming layer. */
    bool isTitleBar (std::uint32_t rgb)
    {
        for (const auto expected : { 0x2D2E30u, 0x262728u })
            if (std::abs (channel (rgb, 16) - channel (expected, 16)) <= 2 && std::abs (channel (rgb, 8) - channel (expected, 8)) <= 2
                && std::abs (channel (rgb, 0) - channel (expected, 0)) <= 2)
                return true;

        return false;
    }

    /** A light icon pixel over the dark title bar. */
    bool isIcon (std::uint32_t rgb) { return channel (rgb, 16) > 0x60 && channel (rgb, 8) > 0x60; }
} // namespace

// The host's road: load liboq.so, sign in through the session file, make the assistant,
// place and show its window, look at it on the screen, hide it and release everything.
TEST (LibraryWindow, theHostShowsTheAssistantWindowThroughTheExportedFunctions)
{
    oqfake::FakeServices services;
    ASSERT_TRUE (services.start());
    {
        std::ofstream session (settingsFolder() + "/.window.session");
        session << services.issueTokens().toJson().dump();
    }

    const auto url = services.baseUrl() + "/";
    const oq::ApiConfig config { url.c_str(), url.c_str(), url.c_str(), "client", "window" };
    auto* api = liboq().createApi (&config, 4);
    ASSERT_NE (api, nullptr);

    oqhost::RecordingClient host;
    host.setCurrentSettings (R"({"gain": 0.5})");
    auto* assistant = liboq().createAssistantServer (api, "p1", oqfake::canned::userName, R"({"type": "object"})", "system",
                                                     R"({"gain": 0.5})", &oqhost::HostStrings::freeHostString, &host);
    ASSERT_NE (assistant, nullptr);

    // Clear of the top-left corner, where the windows of the tests running beside this
    // one open on the same display and would cover it.
    constexpr int x = 700, y = 450, size = 500;
    assistant->setBounds (x, y, size, size);
    assistant->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return assistant->isVisible(); }));
    EXPECT_EQ (host.callsOf ("assistantVisibilityChanged").size(), 1u);

    // The window is on the screen once its title bar is drawn where the host placed it.
    oqhost::ScreenGrab grab;
    EXPECT_TRUE (pumpUntil ([&]
    {
        grab = oqhost::ScreenGrab::read (x, y, size, size);
        return grab.width == size && isTitleBar (grab.pixelAt (150, 4)) && isTitleBar (grab.pixelAt (350, 28))
            && ! isTitleBar (grab.pixelAt (150, 200));
    })) << "no window drawn at the host's bounds";

    // The new-conversation button shows once the user record has arrived.
    EXPECT_TRUE (pumpUntil ([&]
    {
        grab = oqhost::ScreenGrab::read (x, y, size, size);

        if (grab.width != size)
            return false;

        for (int row = 8; row < 24; ++row)
            for (int column = 16; column < 32; ++column)
                if (isIcon (grab.pixelAt (column, row)))
                    return true;

        return false;
    })) << "the title bar never showed the new-conversation button";

    ::mkdir ("window-screenshots", 0755);
    EXPECT_TRUE (grab.writePng ("window-screenshots/liboq-assistant-window.png"));

    assistant->setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return ! assistant->isVisible(); }));
    EXPECT_EQ (host.callsOf ("assistantVisibilityChanged").size(), 2u);

    liboq().releaseAssistantServer (assistant);
    liboq().releaseApi (api);
    EXPECT_TRUE (oqhost::pumpUntilShutDown (liboq().pumpMessages, 20000));
    EXPECT_EQ (oqhost::HostStrings::outstanding(), 0);
}
