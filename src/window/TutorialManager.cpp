/*
 * Walks the user through a list of steps, each a bubble that points at a target in the owner.
 * Steps are added first; start() then lays a dimming overlay over the owner and shows step 0. The
 * bubble's button leads back, through the message loop, to showStep() with the next index, which
 * replaces the bubble or, past the last step, calls stop(). The manager owns the overlay and the
 * overlay owns the bubble; currentIndex is negative while no walk runs.
 */
#include "window/TutorialManager.h"

namespace
{
    constexpr float outlineTolerance = 0.6f;
    constexpr float notchHalfWidth = 8.0f;
    constexpr float outlineStep = 3.0f;
}

//==============================================================================
TutorialManager::Bubble::Bubble (const juce::String& bubbleText, std::function<void()> next)
    : onNext (std::move (next)),
      text (bubbleText)
{
    addAndMakeVisible (button);
    button.addListener (this);
    setSize (bubbleWidth, bubbleHeight);
}

void TutorialManager::Bubble::setArrowTip (juce::Point<float> tip)
{
    arrowTip = tip;
    repaint();
}

void TutorialManager::Bubble::resized()
{
    // Button and text keep 22 pixels from the edges. At 300 by 120, margin is 276 and inner is 76,
    // so the button spans x 218 to 278 and y 78 to 98, and the text gets 256 by 56 above it.
    const auto margin = juce::jmax (20, getWidth() - 24);
    const auto inner = juce::jmax (0, getHeight() - 44);
    const auto buttonHeight = juce::jmin (20, inner);

    button.setBounds (margin - 58, inner - buttonHeight + 22, 60, buttonHeight);
    textArea = { 22, 22, margin - 20, inner - buttonHeight };
}

// The body with a 16-pixel notch toward the arrow's tip: the outline runs from the notch's
// far side all the way round to its near side.
juce::Path TutorialManager::Bubble::makeShape() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    juce::Path body;
    body.addRoundedRectangle (12.0f, 12.0f, juce::jmax (0.0f, w - 24.0f), juce::jmax (0.0f, h - 24.0f), 6.0f);

    // A tip at the origin counts as not set, and the body's centre stands in for it.
    const auto tip = arrowTip.isOrigin() ? body.getBounds().getCentre() : arrowTip;

    juce::Point<float> nearest;
    const auto position = body.getNearestPoint (tip, nearest, {}, outlineTolerance);
    const auto length = body.getLength ({}, outlineTolerance);
    // The notch is cut short at the ends of the path and doesn't wrap round: position 100 gives 92
    // to 108, but position 3 gives 0 to 11.
    const auto a = juce::jmax (0.0f, position - notchHalfWidth);
    const auto b = juce::jmin (position + notchHalfWidth, length);
    // Kept inside the component, since drawing beyond its bounds is clipped. The 12 pixels between
    // the body and the edge are the arrow's room.
    const auto apex = juce::Point<float> (juce::jlimit (0.0f, w, tip.x), juce::jlimit (0.0f, h, tip.y));
    const auto at = [&body] (float distance) { return body.getPointAlongPath (distance, {}, outlineTolerance); };

    juce::Path shape;
    shape.startNewSubPath (at (a));
    shape.lineTo (apex);
    shape.lineTo (at (b));

    // Follows the curve in lines of 3 pixels. The exact end is added after each loop, because the
    // last step seldom lands on it.
    for (auto d = b + outlineStep; d < length; d += outlineStep)
        shape.lineTo (at (d));

    shape.lineTo (at (length));

    for (auto d = 0.0f; d < a; d += outlineStep)
        shape.lineTo (at (d));

    shape.lineTo (at (a));
    shape.closeSubPath();
    return shape;
}

void TutorialManager::Bubble::paint (juce::Graphics& g)
{
    const auto shape = makeShape();
    g.setColour (juce::Colours::black.withAlpha (0.9f));
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centredLeft);
    attributed.append (text, juce::Font (14.0f), findColour (juce::Label::textColourId));

    juce::TextLayout layout;
    layout.createLayout (attributed, (float) textArea.getWidth());
    layout.draw (g, textArea.toFloat());
}

// The next step deletes this bubble, so it is shown from the message loop rather than
// from inside the button's own click.
void TutorialManager::Bubble::buttonClicked (juce::Button*)
{
    juce::MessageManager::callAsync ([bubble = juce::Component::SafePointer<Bubble> (this)]
    {
        if (bubble != nullptr && bubble->onNext != nullptr)
        {
            // Copied because the call can delete the bubble, and with it the onNext that would
            // still be running.
            const auto next = bubble->onNext;
            next();
        }
    });
}

//==============================================================================
TutorialManager::Overlay::Overlay()
{
    setInterceptsMouseClicks (false, true);
}

void TutorialManager::Overlay::setBubble (std::unique_ptr<Bubble> newBubble)
{
    // This destroys the previous bubble, which also takes it out of the overlay. The new one must
    // not be null, as it is dereferenced next.
    bubble = std::move (newBubble);
    addAndMakeVisible (*bubble);
}

void TutorialManager::Overlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.15f));
}

// Only the bubble's area counts as a hit, so clicks elsewhere reach the components below and the
// page stays usable during the walk.
bool TutorialManager::Overlay::hitTest (int x, int y)
{
    return bubble != nullptr && bubble->getBounds().contains (x, y);
}

//==============================================================================
TutorialManager::TutorialManager (juce::Component& ownerComponent)
    : owner (&ownerComponent)
{
}

TutorialManager::~TutorialManager()
{
    stop();
}

// The target function is stored and called when its step is shown, so it sees the layout of that
// moment. Its rectangle is in the owner's coordinates.
void TutorialManager::addStep (juce::String text, std::function<juce::Rectangle<int>()> target)
{
    steps.push_back ({ std::move (text), std::move (target) });
}

void TutorialManager::start()
{
    // Starting during a walk has no effect and keeps the current step.
    if (steps.empty() || currentIndex >= 0)
        return;

    stopped = false;
    overlay = std::make_unique<Overlay>();
    // Above every later sibling too, so a page shown during the walk stays below it.
    overlay->setAlwaysOnTop (true);
    owner->addAndMakeVisible (*overlay);
    overlay->setBounds (owner->getLocalBounds());
    showStep (0);
}

// Can be called with no walk running. The steps are kept and currentIndex goes back to -1, so
// start() can begin again from the first.
void TutorialManager::stop()
{
    stopped = true;

    if (overlay != nullptr)
    {
        overlay->setVisible (false);
        overlay->setInterceptsMouseClicks (false, false);
        overlay.reset();
    }

    currentIndex = -1;
}

void TutorialManager::reposition()
{
    if (! stopped && overlay != nullptr)
        overlay->setBounds (owner->getLocalBounds());
}

void TutorialManager::showStep (int index)
{
    if (index < 0 || index >= (int) steps.size())
    {
        stop();
        return;
    }

    currentIndex = index;

    if (overlay == nullptr)
        return;

    const auto& step = steps[(size_t) index];
    const auto target = step.target();

    // A target without area gives nothing to point at, so no bubble is made for it.
    if (target.getWidth() <= 0 || target.getHeight() <= 0)
        return;

    // The lambda reads currentIndex when the button's call arrives, not now.
    overlay->setBubble (std::make_unique<Bubble> (step.text, [this] { showStep (currentIndex + 1); }));
    auto& bubble = *overlay->getBubble();

    const auto area = owner->getLocalBounds();
    // Lines up with the target's left edge but stays inside the owner: if the bubble were 300 wide
    // in an owner of 800, a target at 650 would put it at 500. In an owner narrower than the
    // bubble the left edge wins.
    const auto x = juce::jmax (area.getX(), juce::jmin (target.getX(), area.getRight() - bubbleWidth));
    auto y = target.getY() - bubbleHeight;

    // Without room above the target, the bubble goes 8 pixels below it.
    if (y < area.getY())
        y = target.getBottom() + 8;

    bubble.setBounds (x, y, bubbleWidth, bubbleHeight);

    const juce::Point<int> centre (target.getX() + target.getWidth() / 2, target.getY() + target.getHeight() / 2);
    // The centre goes from the owner's coordinates to the overlay's and then to the bubble's. The
    // bubble's bounds must be set before this, or the tip would be worked out from its old
    // position.
    const auto inOverlay = overlay->getLocalPoint (owner, centre);
    bubble.setArrowTip (bubble.getLocalPoint (overlay.get(), inOverlay).toFloat());
}
