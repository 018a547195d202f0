/*
 * Builds the icons once, as constants during static initialisation, in a box of about one unit
 * that the drawing code can scale to any size.
 */
#include "window/IconPaths.h"

namespace oq::IconPaths
{
namespace
{
    constexpr auto pi = juce::MathConstants<float>::pi;

    juce::Path makeArrow()
    {
        juce::Path triangle;
        // The tip lies at half the square root of 3, which makes all sides 1 long: 0.75 + 0.25 =
        // 1.
        triangle.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 0.8660254f, 0.5f);
        return triangle.createPathWithRoundedCorners (0.25f);
    }

    juce::Path makeCross()
    {
        juce::Path path;
        path.startNewSubPath (0.0f, 0.0f);
        path.lineTo (1.0f, 1.0f);
        path.startNewSubPath (1.0f, 0.0f);
        path.lineTo (0.0f, 1.0f);
        return path;
    }

    juce::Path makeCopy()
    {
        constexpr auto r = 0.05f;

        juce::Path path;
        path.addRoundedRectangle (0.3f, 0.3f, 0.7f, 0.7f, r);

        // The rear sheet is an open line from the front sheet's left edge round to its top edge,
        // so the covered corner is not drawn.
        path.startNewSubPath (0.3f, 0.7f);
        path.lineTo (0.05f, 0.7f);
        // Angles run clockwise from the top: pi is the bottom and 1.5 pi the left, which joins the
        // two straight edges.
        path.addCentredArc (0.05f, 0.65f, r, r, 0.0f, pi, 1.5f * pi);
        path.lineTo (0.0f, 0.05f);
        path.addCentredArc (0.05f, 0.05f, r, r, 0.0f, 1.5f * pi, 2.0f * pi);
        path.lineTo (0.65f, 0.0f);
        path.addCentredArc (0.65f, 0.05f, r, r, 0.0f, 0.0f, 0.5f * pi);
        path.lineTo (0.7f, 0.3f);
        return path;
    }
} // namespace

const juce::Path arrow = makeArrow();
const juce::Path cross = makeCross();
const juce::Path copy = makeCopy();
} // namespace oq::IconPaths
