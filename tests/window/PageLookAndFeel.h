#pragma once

#include "window/OqLookAndFeel.h"

#include <memory>

namespace oqtest
{

/** The window's look-and-feel as JUCE's default while a page test runs, for fixtures
    that hold their GUI layer themselves. */
class PageLookAndFeel
{
public:
    void install()
    {
        lookAndFeel = std::make_unique<oq::OqLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    }

    /** Before the GUI layer shuts down. */
    void remove()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel.reset();
    }

private:
    std::unique_ptr<oq::OqLookAndFeel> lookAndFeel;
};

} // namespace oqtest
