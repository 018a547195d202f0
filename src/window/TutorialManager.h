#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The first-use walk through a window's controls: a dimming layer over the owner and a
    speech bubble with a "Got it" button that points at one control after another.
    The owner defines the steps and decides when to start. Message thread only.
*/
class TutorialManager
{
public:
    /** The speech bubble of one step, 260 x 90, with its arrow toward arrowTip. */
    class Bubble : public juce::Component,
                   private juce::Button::Listener
    {
    public:
        Bubble (const juce::String& text, std::function<void()> onNext);

        /** The point the arrow reaches for, in this bubble's coordinates; (0, 0) for none. */
        void setArrowTip (juce::Point<float> tip);
        juce::Point<float> getArrowTip() const noexcept { return arrowTip; }

        const juce::String& getText() const noexcept { return text; }
        juce::TextButton& getButton() noexcept { return button; }
        juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void buttonClicked (juce::Button*) override;
        juce::Path makeShape() const;

        std::function<void()> onNext;
        juce::String text;
        juce::Rectangle<int> textArea;
        juce::TextButton button { "Got it" };
        juce::Point<float> arrowTip;
    };

    /** The dimming layer over the owner; only its bubble takes clicks. */
    class Overlay : public juce::Component
    {
    public:
        Overlay();

        void setBubble (std::unique_ptr<Bubble> newBubble);
        Bubble* getBubble() const noexcept { return bubble.get(); }

        void paint (juce::Graphics&) override;
        bool hitTest (int x, int y) override;

    private:
        std::unique_ptr<Bubble> bubble;
    };

    /** The tutorial covers owner, which must outlive it. */
    explicit TutorialManager (juce::Component& owner);
    ~TutorialManager();

    /** Appends a step; target gives the control's rectangle in the owner's coordinates
        and is asked each time it is needed. */
    void addStep (juce::String text, std::function<juce::Rectangle<int>()> target);

    /** Shows the first step over the owner; nothing without steps or while running. */
    void start();

    /** Removes the dimming layer and its bubble. */
    void stop();

    /** Fits the dimming layer to the owner again after the owner was resized; the bubble
        keeps its place. */
    void reposition();

    bool isRunning() const noexcept { return currentIndex >= 0; }
    int getCurrentIndex() const noexcept { return currentIndex; }
    Overlay* getOverlay() const noexcept { return overlay.get(); }

    static constexpr int bubbleWidth = 260;
    static constexpr int bubbleHeight = 90;

private:
    struct Step
    {
        juce::String text;
        std::function<juce::Rectangle<int>()> target;
    };

    void showStep (int index);

    bool stopped = false;
    juce::Component* owner;
    std::vector<Step> steps;
    std::unique_ptr<Overlay> overlay;
    int currentIndex = -1;

    JUCE_DECLARE_NON_COPYABLE (TutorialManager)
};
