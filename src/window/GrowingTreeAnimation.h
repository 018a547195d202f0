#pragma once

#include "window/AnimationClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace oq
{

/** The thinking picture: a tree of small circles that grows three to five branches
    from its tip, picks the darkest new one as the next tip and pans so that the new
    tip comes to rest where the old one was. Phases while running, each ended by its
    duration: rest 1500 ms, grow 300 ms, settle 500 ms, choose 800 ms, pan 800 ms.
    Ticks at 30 Hz while running. Message thread.
*/
class GrowingTreeAnimation : public juce::Component,
                             private juce::Timer
{
public:
    struct Node
    {
        float x = 0.5f;       // a fraction of the width
        float y = 0.0f;       // pixels above the bottom edge
        float shade = 0.0f;   // a relative brightness level
        float radius = 6.0f;
        int parent = -1;
    };

    struct Branch
    {
        float progress = 0.0f;
        int parent = -1;
        float x = 0.0f, y = 0.0f;
        float shade = 0.0f;
    };

    enum Phase
    {
        idle = 0,
        rest,
        grow,
        settle,
        choose,
        pan
    };

    explicit GrowingTreeAnimation (MillisecondClock clock = &juce::Time::getMillisecondCounter);

    /** Starts from a new root, or stops and clears the tree; nothing when unchanged. */
    void setRunning (bool shouldRun);
    bool isRunning() const noexcept { return running; }

    /** Draws the tree into a rectangle of width by height at the origin. */
    void draw (juce::Graphics&, int width, int height);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The random source of the growth; tests seed it. */
    juce::Random& getRandom() noexcept { return random; }

    int getPhase() const noexcept { return phase; }
    float getPhaseProgress() const noexcept { return phaseProgress; }
    const std::vector<Node>& getNodes() const noexcept { return nodes; }
    const std::vector<Branch>& getBranches() const noexcept { return branches; }
    int getTipIndex() const noexcept { return tipIndex; }
    int getCandidateIndex() const noexcept { return candidateIndex; }
    int getTreeHeight() const noexcept { return treeHeight; }
    int getTreeWidth() const noexcept { return treeWidth; }

    /** The brightness factor of a shade difference: half per level above, double per
        level below, limited to one level. */
    static float shadeFactor (float difference);

    /** Above maxNodes nodes: keeps the tip, its ancestors and every node less than two
        heights below the bottom edge; renumbers the kept nodes, their parents (-1 when
        dropped) and the tip. */
    static void pruneNodes (std::vector<Node>& nodes, int& tipIndex, int treeHeight);

    /** The number of dashes a ring of radius r gets, or 0 when none is drawn. */
    static int dashCount (float radius, float dash, float gap);

    static constexpr size_t maxNodes = 200;

private:
    static float durationOf (int phase);
    void reset();
    void growBranches();
    void commitBranches();
    void chooseCandidate();
    void planPan();
    void applyPan();
    void repaintArea();
    bool isValidNode (int index) const noexcept { return index >= 0 && index < (int) nodes.size(); }

    void drawDashedRing (juce::Graphics&, juce::Point<float> centre, float radius, float dash, float gap,
                         float startAngle, float opacity, float brightness);

    MillisecondClock clock;
    bool running = false;
    int phase = idle;
    float phaseProgress = 0.0f;
    juce::uint32 lastTickMs = 0;
    bool firstTick = true;
    std::vector<Node> nodes;
    std::vector<Branch> branches;
    int tipIndex = 0;
    int candidateIndex = -1;
    float panX = 0.0f, panY = 0.0f, panShade = 0.0f;
    int treeHeight = 0, treeWidth = 0;
    int firstNewIndex = 0;
    juce::Random random;
};

} // namespace oq
