#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace oq
{

/** Keeps a window above other windows exactly while the host application is in front:
    checks at construction and then every 250 ms. The window manager keeps the native
    window above (platform::keepAbove); the component's own always-on-top flag stays as it
    is. Message thread only.
*/
class ForegroundAlwaysOnTop : public juce::Timer
{
public:
    static constexpr int intervalMs = 250;

    /** The window must outlive this object. */
    explicit ForegroundAlwaysOnTop (juce::Component& window);
    ~ForegroundAlwaysOnTop() override;

    /** Replaces the test of whether this process is in front (by default
        platform::isProcessInForeground); for tests. */
    void setForegroundCheck (std::function<bool()> check);

    void timerCallback() override;

private:
    juce::Component* window;
    std::function<bool()> isForeground;
};

} // namespace oq
