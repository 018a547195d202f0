/*
 * Three icon buttons that differ in name, path and line width. Each paintButton() passes its icon
 * to paintIcon(), which fits it, picks a colour from the button's state and fills or strokes it.
 * Nothing is cached, so a new size or state shows at the next paint.
 */
#include "window/AssistantButton.h"

#include "window/ColourLookup.h"
#include "window/IconPaths.h"
#include "window/OqLookAndFeel.h"

#include <optional>

namespace oq
{
namespace
{
    /** Draws the icon fitted into the button less its inset: filled when no stroke
        thickness is given, else stroked. */
    void paintIcon (juce::Graphics& g, juce::Button& button, const juce::Path& icon, int inset,
                    bool highlighted, bool down, std::optional<float> strokeThickness)
    {
        // reduced() keeps width and height at 0 or more
        const auto area = button.getLocalBounds().reduced (inset).toFloat();
        // A copy, since the shared icon must stay unscaled for other buttons. Scaling comes before
        // stroking, so the line keeps its thickness at any button size: 2.0f stays 2 px wide.
        auto path = icon;
        path.applyTransform (path.getTransformToScaleToFit (area, true, juce::Justification::centred));

        const auto normal = lookUpColour (button, OqLookAndFeel::iconColourId, true);

        // Disabled is tested first, so a button under the mouse doesn't light up while it can't be
        // clicked.
        if (! button.isEnabled())
            g.setColour (normal.withAlpha (0.5f));
        else if (highlighted || down)
            g.setColour (lookUpColour (button, OqLookAndFeel::iconHighlightColourId, true));
        else
            g.setColour (normal);

        if (strokeThickness.has_value())
            g.strokePath (path, juce::PathStrokeType (*strokeThickness));
        else
            g.fillPath (path);
    }
} // namespace

AssistantButton::AssistantButton (const juce::String& name)
    : juce::Button (name)
{
    setRepaintsOnMouseActivity (true);
}

PostButton::PostButton (int insetToUse)
    : AssistantButton ("POST"), inset (insetToUse)
{
}

void PostButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintIcon (g, *this, IconPaths::arrow, inset, highlighted, down, std::nullopt);
}

ExitButton::ExitButton (int insetToUse)
    : AssistantButton ("EXIT"), inset (insetToUse)
{
}

void ExitButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintIcon (g, *this, IconPaths::cross, inset, highlighted, down, 2.0f);
}

CopyButton::CopyButton (int insetToUse)
    : AssistantButton ("COPY"), inset (insetToUse)
{
}

void CopyButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintIcon (g, *this, IconPaths::copy, inset, highlighted, down, 1.0f);
}

} // namespace oq
