/*
 * Animates an endlessly growing tree in a cycle of phases driven by a timer: rest, grow, settle,
 * choose, pan. Growing branches live in their own list until commitBranches turns them into nodes;
 * then one new node is chosen as the next tip, and the whole tree is shifted to bring it to the
 * resting place. Node x is a fraction of the width, while y is in pixels upward from the bottom
 * edge. Drawing only interpolates between these stored positions, and the timer callback changes
 * them.
 */
#include "window/GrowingTreeAnimation.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace oq
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    constexpr float nodeRadius = 6.0f;
    constexpr float strokeWidth = 1.5f;
    constexpr int attemptsPerBranch = 50;
    constexpr float minimumAngleBetweenBranches = pi / 12.0f;

    // A quarter of the height but at least 30 pixels: 400 gives 100, and 80 gives 30.
    float restingHeight (int treeHeight)
    {
        return juce::jmax (30.0f, (float) treeHeight * 0.25f);
    }

    float angularDistance (float a, float b)
    {
        const auto d = std::abs (a - b);
        // Angles from atan2 lie between -pi and pi, so two close directions can differ by almost a
        // full turn: 3.0 and -3.0 are 6.0 apart by subtraction but only about 0.28 the short way
        // round.
        return d > pi ? twoPi - d : d;
    }

    void strokeGradientLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to,
                             juce::Colour fromColour, juce::Colour toColour)
    {
        juce::Path line;
        line.startNewSubPath (from);
        line.lineTo (to);
        g.setGradientFill (juce::ColourGradient (fromColour, from, toColour, to, false));
        g.strokePath (line, juce::PathStrokeType (strokeWidth));
    }
} // namespace

GrowingTreeAnimation::GrowingTreeAnimation (MillisecondClock clockToUse)
    : clock (clockToUse)
{
}

// Turns a shade into a brightness multiplier: positive shades darken down to 0.5 and negative ones
// brighten up to 2, with no further effect beyond 1 either way. A shade of 0.5 gives 0.75, and
// -0.5 gives 1.5.
float GrowingTreeAnimation::shadeFactor (float d)
{
    return d >= 0.0f ? 1.0f - 0.5f * juce::jmin (1.0f, d) : 1.0f + juce::jmin (1.0f, -d);
}

int GrowingTreeAnimation::dashCount (float radius, float dash, float gap)
{
    if (! (std::isfinite (radius) && std::isfinite (dash) && std::isfinite (gap)) || radius <= 0.0f || dash <= 0.0f)
        return 0;

    // A radius of 10 with dash 6 and gap 4 gives 62.8 / 10, so 6 whole dashes. The range is
    // checked before the cast to int, so a dash and gap that cancel out, making the quotient
    // infinite, give 0.
    const auto count = std::floor (radius * twoPi / (dash + gap));
    return count >= 1.0f && count <= 1000.0f ? (int) count : 0;
}

// One full cycle takes 3900 ms. timerCallback divides by this value, so it must turn other phases
// away before asking.
float GrowingTreeAnimation::durationOf (int p)
{
    switch (p)
    {
        case rest:   return 1500.0f;
        case grow:   return 300.0f;
        case settle: return 500.0f;
        case choose: return 800.0f;
        case pan:    return 800.0f;
        default:     return 0.0f;
    }
}

void GrowingTreeAnimation::setRunning (bool shouldRun)
{
    // A repeated request is ignored, so a running tree keeps growing instead of starting over.
    if (shouldRun == running)
        return;

    running = shouldRun;

    if (running)
    {
        reset();
        firstTick = true;
        phase = rest;
        phaseProgress = 0.0f;
        startTimerHz (30);
    }
    else
    {
        phase = idle;
        stopTimer();
        nodes.clear();
        branches.clear();
        repaintArea();
    }
}

void GrowingTreeAnimation::reset()
{
    nodes.clear();
    branches.clear();

    auto* parent = getParentComponent();
    // The parent's size stands in while this component has none yet. The size is taken at the
    // start of a run, and resized leaves it alone.
    treeHeight = getHeight() <= 0 && parent != nullptr ? parent->getHeight() : getHeight();
    treeWidth = getWidth() <= 0 && parent != nullptr ? parent->getWidth() : getWidth();

    nodes.push_back ({ 0.5f, restingHeight (treeHeight), 0.0f, nodeRadius, -1 });
    tipIndex = 0;
    candidateIndex = -1;
    panX = panY = panShade = 0.0f;
    firstNewIndex = 0;
}

void GrowingTreeAnimation::resized()
{
}

void GrowingTreeAnimation::timerCallback()
{
    if (! running)
    {
        stopTimer();
        return;
    }

    const auto now = clock();

    // The first tick only records the time; otherwise the first step would span the time since an
    // earlier run.
    if (firstTick)
    {
        lastTickMs = now;
        firstTick = false;
        repaint();
        return;
    }

    const auto elapsed = (float) millisecondsBetween (lastTickMs, now);
    lastTickMs = now;

    if (phase < rest || phase > pan)
        return;

    phaseProgress += elapsed / durationOf (phase);

    if (phase == grow)
    {
        // Cubic ease-out, fast at first and then slowing: half of the phase already gives 1 -
        // 0.125 = 0.875. The clamp makes a late tick land on exactly 1.
        const auto eased = 1.0f - std::pow (1.0f - juce::jmin (1.0f, phaseProgress), 3.0f);

        for (auto& branch : branches)
            branch.progress = eased;
    }

    if (phaseProgress >= 1.0f)
    {
        // The time left over is dropped and one tick moves on by one phase at most, so a long
        // stall cannot skip a step.
        phaseProgress = 0.0f;

        switch (phase)
        {
            case rest:   phase = grow; growBranches(); break;
            // The easing above has just brought the branches to full length, so the new nodes
            // appear exactly where the branches ended.
            case grow:   commitBranches(); phase = settle; break;
            case settle: chooseCandidate(); break;
            case choose: planPan(); break;
            case pan:    applyPan(); phase = rest; break;
            default:     break;
        }
    }

    repaintArea();
}

void GrowingTreeAnimation::growBranches()
{
    branches.clear();

    if (! isValidNode (tipIndex))
        return;

    // The upper end of the range is exclusive, so this gives 3, 4 or 5 branches.
    const auto count = random.nextInt (juce::Range<int> (3, 6));
    const auto tip = nodes[(size_t) tipIndex];
    // New nodes land between a quarter and half of the tree height above the tip: with a height of
    // 400 and the tip at 100, between 200 and 300.
    const auto lo = tip.y + 0.25f * (float) treeHeight;
    const auto hi = tip.y + 0.5f * (float) treeHeight;
    std::vector<float> acceptedAngles;

    for (int i = 0; i < count; ++i)
    {
        // A branch that finds no free direction in its attempts is left out, so fewer than count
        // may grow. The first one always fits, having nothing to be too close to.
        for (int attempt = 0; attempt < attemptsPerBranch; ++attempt)
        {
            const auto x = 0.05f + 0.9f * random.nextFloat();
            const auto y = lo + random.nextFloat() * (hi - lo);
            // The angle is measured from straight up, positive to the right. The x difference is
            // scaled by the width to put both sides in pixels.
            const auto angle = std::atan2 ((float) treeWidth * (x - tip.x), y - tip.y);

            const auto tooClose = std::any_of (acceptedAngles.begin(), acceptedAngles.end(), [angle] (float other)
            {
                return angularDistance (angle, other) < minimumAngleBetweenBranches;
            });

            if (tooClose)
                continue;

            acceptedAngles.push_back (angle);
            branches.push_back ({ 0.0f, tipIndex, x, y, tip.shade + (random.nextBool() ? 1.0f : -1.0f) });
            break;
        }
    }
}

void GrowingTreeAnimation::commitBranches()
{
    // Taken before the nodes are added, this marks where the new ones begin; chooseCandidate
    // searches from here.
    firstNewIndex = (int) nodes.size();

    for (const auto& branch : branches)
        nodes.push_back ({ branch.x, branch.y, branch.shade, nodeRadius, branch.parent });

    branches.clear();
}

void GrowingTreeAnimation::chooseCandidate()
{
    phase = choose;
    candidateIndex = (int) nodes.size() - 1;

    // The lowest shade, the brightest node, wins, and the strict comparison keeps the first of
    // equals. If nothing grew, the loop does not run and the last node stays the candidate.
    for (auto i = firstNewIndex; i < (int) nodes.size(); ++i)
        if (i == firstNewIndex || nodes[(size_t) i].shade < nodes[(size_t) candidateIndex].shade)
            candidateIndex = i;
}

void GrowingTreeAnimation::planPan()
{
    phase = pan;

    if (isValidNode (candidateIndex))
    {
        const auto& candidate = nodes[(size_t) candidateIndex];
        // These shifts take the candidate to the centre, the resting height and shade 0. With a
        // tree height of 400, a candidate at x 0.8 and y 250 gives panX -0.3 and panY 150, so it
        // ends at 0.5 and 100.
        panX = 0.5f - candidate.x;
        panY = candidate.y - restingHeight (treeHeight);
        panShade = candidate.shade;
    }
    else
    {
        panX = panY = panShade = 0.0f;
    }
}

void GrowingTreeAnimation::applyPan()
{
    // Every node moves by the same amounts, which keeps the tree's shape. The new tip ends with
    // shade 0, so its children will have a shade of 1 or -1.
    for (auto& node : nodes)
    {
        node.x += panX;
        node.y -= panY;
        node.shade -= panShade;
    }

    tipIndex = candidateIndex;
    candidateIndex = -1;
    panX = panY = panShade = 0.0f;

    pruneNodes (nodes, tipIndex, treeHeight);
}

// Drops old nodes far below the view once there are more than maxNodes. That number is the trigger
// and not a hard cap, since nodes within two tree heights below the bottom edge stay, as does the
// tip's line of ancestors.
void GrowingTreeAnimation::pruneNodes (std::vector<Node>& nodes, int& tipIndex, int treeHeight)
{
    if (nodes.size() <= maxNodes)
        return;

    const auto count = (int) nodes.size();
    std::vector<bool> keep ((size_t) count, false);

    // Walks from the tip to the root. Stopping at a node already marked ends the walk even if the
    // parent links formed a loop.
    for (auto i = tipIndex; i >= 0 && i < count && ! keep[(size_t) i]; i = nodes[(size_t) i].parent)
        keep[(size_t) i] = true;

    const auto lowest = -2.0f * (float) treeHeight;

    for (int i = 0; i < count; ++i)
        if (nodes[(size_t) i].y > lowest)
            keep[(size_t) i] = true;

    std::vector<int> newIndex ((size_t) count, -1);
    std::vector<Node> kept;

    for (int i = 0; i < count; ++i)
    {
        if (keep[(size_t) i])
        {
            newIndex[(size_t) i] = (int) kept.size();
            kept.push_back (nodes[(size_t) i]);
        }
    }

    // Parent links are indices, so they have to follow the move. Keeping nodes 0, 2 and 3 of four
    // maps 2 to 1, and a child of 2 then points to 1. A child whose parent was dropped gets -1 and
    // loses its line.
    for (auto& node : kept)
        node.parent = node.parent >= 0 && node.parent < count ? newIndex[(size_t) node.parent] : -1;

    tipIndex = tipIndex >= 0 && tipIndex < count ? newIndex[(size_t) tipIndex] : -1;
    nodes = std::move (kept);
}

void GrowingTreeAnimation::repaintArea()
{
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds());
    else
        repaint();
}

void GrowingTreeAnimation::paint (juce::Graphics& g)
{
    draw (g, getWidth(), getHeight());
}

void GrowingTreeAnimation::draw (juce::Graphics& g, int width, int height)
{
    if (width < 1 || height < 1 || nodes.empty())
        return;

    const auto lineColour = lookUpColour (*this, OqLookAndFeel::treeBranchColourId, false);
    const auto nodeColour = lookUpColour (*this, OqLookAndFeel::treeNodeColourId, false);

    auto offX = 0.0f, offY = 0.0f, offShade = 0.0f;

    // During the pan the nodes keep their old positions and the offsets do the moving. At full
    // progress the offsets equal what applyPan then adds to the nodes, so the picture does not
    // jump.
    if (phase == pan)
    {
        const auto p = phaseProgress;
        // Cubic ease in and out: progress 0.25 gives 0.0625, 0.5 gives 0.5 and 0.75 gives 0.9375.
        const auto e = p < 0.5f ? 4.0f * p * p * p : 1.0f - std::pow (2.0f - 2.0f * p, 3.0f) / 2.0f;
        offX = e * panX;
        offY = e * panY;
        offShade = e * panShade;
    }

    const auto W = (float) width;
    const auto H = (float) height;
    // Flips y, as screen coordinates grow downward: in an area 200 by 400, a node at 0.5 and 100
    // is drawn at (100, 300). offX is a fraction and scales with the width; offY is already in
    // pixels.
    const auto pointOf = [=] (float x, float y) { return juce::Point<float> (W * (x + offX), (H - y) + offY); };
    const auto factorOf = [=] (float shade) { return shadeFactor (shade - offShade); };

    for (const auto& node : nodes)
    {
        if (! isValidNode (node.parent))
            continue;

        const auto& parent = nodes[(size_t) node.parent];
        strokeGradientLine (g, pointOf (parent.x, parent.y), pointOf (node.x, node.y),
                            lineColour.withMultipliedBrightness (factorOf (parent.shade)),
                            lineColour.withMultipliedBrightness (factorOf (node.shade)));
    }

    for (const auto& branch : branches)
    {
        if (! isValidNode (branch.parent))
            continue;

        const auto& parent = nodes[(size_t) branch.parent];
        const auto t = branch.progress;
        const auto start = pointOf (parent.x, parent.y);
        // The end slides from the parent to the target while its shade and opacity follow. At full
        // progress the line looks like the one drawn for the committed node.
        const auto end = start + (pointOf (branch.x, branch.y) - start) * t;
        const auto endShade = parent.shade + t * (branch.shade - parent.shade);
        const auto opacity = 0.3f + 0.7f * t;

        strokeGradientLine (g, start, end,
                            lineColour.withMultipliedBrightness (factorOf (parent.shade)).withMultipliedAlpha (opacity),
                            lineColour.withMultipliedBrightness (factorOf (endShade)).withMultipliedAlpha (opacity));

        // The circle fades in from a tenth of the way: at 0.55 it has half its opacity and a
        // radius of 3.3.
        if (t > 0.1f && t < 1.0f)
        {
            const auto r = nodeRadius * t;
            g.setColour (nodeColour.withMultipliedBrightness (factorOf (endShade)).withMultipliedAlpha ((t - 0.1f) / 0.9f));
            g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (end), strokeWidth);
        }
    }

    for (int i = 0; i < (int) nodes.size(); ++i)
    {
        const auto& node = nodes[(size_t) i];
        const auto p = pointOf (node.x, node.y);
        const auto r = node.radius;

        // Only circles outside the area are skipped. Lines are drawn regardless, since one can
        // cross the area with both ends outside.
        if (p.x < -r || p.x > W + r || p.y < -r || p.y > H + r)
            continue;

        g.setColour (nodeColour.withMultipliedBrightness (factorOf (node.shade)));
        const auto circle = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (p);

        if (i == tipIndex)
            g.fillEllipse (circle);
        else
            g.drawEllipse (circle, strokeWidth);
    }

    if (isValidNode (tipIndex))
    {
        const auto& tip = nodes[(size_t) tipIndex];
        // The time is wrapped in double before it becomes a float, because a large count of
        // seconds would lose its fraction in a float and the ring would turn in jerks.
        const auto s = (float) std::fmod ((double) clock() / 1000.0, 1000.0);
        // Pulses between 0.4 and 1, while the ring makes one turn a second.
        const auto opacity = (0.5f + 0.5f * std::sin (4.0f * s)) * 0.6f + 0.4f;
        drawDashedRing (g, pointOf (tip.x, tip.y), tip.radius + 4.0f, 6.0f, 4.0f, twoPi * s, opacity,
                        factorOf (tip.shade));
    }

    if (phase == choose && isValidNode (candidateIndex))
    {
        const auto& candidate = nodes[(size_t) candidateIndex];
        // Over the choose phase the candidate's ring fades in from nothing and turns twice.
        drawDashedRing (g, pointOf (candidate.x, candidate.y), candidate.radius + 4.0f, 6.0f, 4.0f,
                        2.0f * twoPi * phaseProgress, phaseProgress, factorOf (candidate.shade));
    }
}

void GrowingTreeAnimation::drawDashedRing (juce::Graphics& g, juce::Point<float> centre, float radius, float dash,
                                           float gap, float startAngle, float opacity, float brightness)
{
    if (! (std::isfinite (centre.x) && std::isfinite (centre.y) && std::isfinite (startAngle)
           && std::isfinite (opacity) && std::isfinite (brightness)))
        return;

    const auto count = dashCount (radius, dash, gap);

    if (count == 0)
        return;

    g.setColour (lookUpColour (*this, OqLookAndFeel::treeNodeColourId, false)
                     .withMultipliedBrightness (brightness)
                     .withMultipliedAlpha (opacity));

    auto angle = startAngle;

    for (int i = 0; i < count; ++i)
    {
        juce::Path arc;
        // Lengths along the ring become angles when divided by the radius: at radius 10 a dash
        // covers 0.6 radians and each step is 1.0. Six dashes take 6.0 of the 6.28, so the last
        // gap is slightly wider.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, angle, angle + dash / radius, true);
        g.strokePath (arc, juce::PathStrokeType (strokeWidth));
        angle += (dash + gap) / radius;
    }
}

} // namespace oq
