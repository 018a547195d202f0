/*
 * Drives the animated tree by hand on a fake clock, so that phases, node positions and drawing can
 * be checked without waiting for real time. The model tests call static functions directly; the
 * fixture tests switch a tree on, advance the clock and read the state back. A cycle runs through
 * rest, grow, settle, choose and pan: branches sprout from the tip, become nodes, and one of them
 * is picked and made the new tip. The first timer callback after switching on only sets the time
 * base, which is why tests spend it on a tick of zero.
 */
#include "WindowTestSupport.h"

#include "window/GrowingTreeAnimation.h"

#include <cmath>

namespace
{
    using Tree = oq::GrowingTreeAnimation;
    constexpr float pi = juce::MathConstants<float>::pi;

    class GrowingTreeAnimationTest : public oqtest::WindowTest
    {
    protected:
        void SetUp() override
        {
            oqtest::WindowTest::SetUp();
            // The clock is static, so a value left by an earlier test, such as one past the
            // counter's wrap, would otherwise carry over.
            oqtest::FakeClock::now = 5000;
            tree.setBounds (0, 0, 400, 400);
            // A fixed seed gives the same branches in each run, so a failure can be repeated.
            tree.getRandom().setSeed (1234);
        }

        void tick (juce::uint32 ms)
        {
            oqtest::FakeClock::now += ms;
            tree.timerCallback();
        }

        // Runs ticks of ms until the phase changes.
        void runPhase (juce::uint32 ms = 100)
        {
            const auto start = tree.getPhase();
            juce::uint32 total = 0;

            // The 10000 ms cap ends the loop when the phase is stuck, and leaves it to the
            // caller's checks to notice. ms must be above zero, or total would not reach the cap.
            while (tree.getPhase() == start && total < 10000)
            {
                tick (ms);
                total += ms;
            }
        }

        Tree tree { &oqtest::FakeClock::read };
    };
} // namespace

TEST (GrowingTreeModel, shadeFactorHalvesAboveAndDoublesBelow)
{
    // The difference is held to -1 to 1. Above zero the factor is 1 - d / 2, so 0.5 gives 0.75;
    // below zero it is 1 - d, so -0.5 gives 1.5.
    const std::pair<float, float> cases[] = { { 1.0f, 0.5f }, { 3.0f, 0.5f }, { 0.0f, 1.0f },
                                              { 0.5f, 0.75f }, { -0.5f, 1.5f }, { -1.0f, 2.0f }, { -3.0f, 2.0f } };

    for (const auto& [d, factor] : cases)
        EXPECT_FLOAT_EQ (Tree::shadeFactor (d), factor) << d;
}

TEST (GrowingTreeModel, dashedRingCounts)
{
    // A circle of radius 10 is about 62.8 round and a dash with its gap takes 6 + 4, so 6 whole
    // ones fit. Radius 1 gives 6.28 / 10, which is none.
    EXPECT_EQ (Tree::dashCount (10.0f, 6.0f, 4.0f), 6);
    EXPECT_EQ (Tree::dashCount (0.0f, 6.0f, 4.0f), 0);
    EXPECT_EQ (Tree::dashCount (1.0f, 6.0f, 4.0f), 0) << "fewer than one dash";
    EXPECT_EQ (Tree::dashCount (10.0f, 0.0f, 4.0f), 0);
    // NaN needs an answer of its own, since converting it to an integer is undefined in C++.
    EXPECT_EQ (Tree::dashCount (std::nanf (""), 6.0f, 4.0f), 0);
    EXPECT_EQ (Tree::dashCount (1.0e6f, 6.0f, 4.0f), 0) << "more than 1000 dashes";
}

TEST (GrowingTreeModel, pruningKeepsTheTipItsAncestorsAndNodesAboveTwoHeightsDown)
{
    // y grows upwards, so two heights down is y = -200. Node 3 at -300 lies below that and node 4
    // at -100 does not; nodes 0 and 1 are lower still, but lead to the tip.
    const auto height = 100;
    std::vector<Tree::Node> nodes;

    // 0: a deep ancestor chain 0 <- 1 <- 2 (tip); 3: deep and unrelated; 4: child of 3; the rest high up.
    nodes.push_back ({ 0.5f, -500.0f, 0, 6, -1 });
    nodes.push_back ({ 0.5f, -400.0f, 0, 6, 0 });
    nodes.push_back ({ 0.5f, 30.0f, 0, 6, 1 });
    nodes.push_back ({ 0.5f, -300.0f, 0, 6, 0 });
    nodes.push_back ({ 0.5f, -100.0f, 0, 6, 3 });

    while (nodes.size() < Tree::maxNodes)
        nodes.push_back ({ 0.5f, 50.0f, 0, 6, 2 });

    auto tip = 2;
    auto unpruned = nodes;
    Tree::pruneNodes (unpruned, tip, height);
    EXPECT_EQ (unpruned.size(), Tree::maxNodes) << "200 nodes are not pruned";
    EXPECT_EQ (tip, 2);

    // One node over the limit sets off the pruning. Its parent index lies behind the node to be
    // dropped, so the renumbering of parents shows.
    nodes.push_back ({ 0.5f, 60.0f, 0, 6, 4 });
    Tree::pruneNodes (nodes, tip, height);

    ASSERT_EQ (nodes.size(), Tree::maxNodes + 1 - 1) << "only node 3 is more than two heights down and no ancestor";
    EXPECT_EQ (tip, 2);
    EXPECT_FLOAT_EQ (nodes[2].y, 30.0f);
    EXPECT_EQ (nodes[2].parent, 1);
    EXPECT_EQ (nodes[1].parent, 0);
    EXPECT_FLOAT_EQ (nodes[3].y, -100.0f) << "renumbered after the dropped node";
    EXPECT_EQ (nodes[3].parent, -1) << "its parent was dropped";
    EXPECT_EQ (nodes.back().parent, 3) << "the last node's parent, old index 4, is renumbered";
}

TEST_F (GrowingTreeAnimationTest, switchingOnStartsFromARootAndTheFirstTickDoesNotAdvance)
{
    tree.setRunning (true);
    ASSERT_EQ (tree.getNodes().size(), 1u);
    EXPECT_FLOAT_EQ (tree.getNodes()[0].x, 0.5f);
    EXPECT_FLOAT_EQ (tree.getNodes()[0].y, 100.0f) << "a quarter of the height";
    EXPECT_EQ (tree.getPhase(), Tree::rest);

    // Longer than a whole cycle, yet it counts for nothing because it is the first tick; the 750
    // ms after it are half of the 1500 ms rest.
    tick (5000);
    EXPECT_EQ (tree.getPhase(), Tree::rest);
    EXPECT_FLOAT_EQ (tree.getPhaseProgress(), 0.0f);

    tick (750);
    EXPECT_FLOAT_EQ (tree.getPhaseProgress(), 0.5f);
}

TEST_F (GrowingTreeAnimationTest, oneCycleTakesThirtyNineHundredMilliseconds)
{
    tree.setRunning (true);
    tick (0);

    const std::pair<int, juce::uint32> phases[] = { { Tree::rest, 1500 }, { Tree::grow, 300 }, { Tree::settle, 500 },
                                                    { Tree::choose, 800 }, { Tree::pan, 800 } };
    juce::uint32 total = 0;

    for (const auto& [phase, duration] : phases)
    {
        EXPECT_EQ (tree.getPhase(), phase);
        // Each phase has to start at zero. If the 2 ms overrun were carried on, settle would begin
        // at 4 ms, and 4 + 498 would end it before the next check.
        tick (duration - 2);
        EXPECT_EQ (tree.getPhase(), phase) << "2 ms before its end";
        tick (4);
        EXPECT_NE (tree.getPhase(), phase) << phase << " ends within 2 ms of " << duration << " ms";
        total += duration;
    }

    EXPECT_EQ (tree.getPhase(), Tree::rest);
    EXPECT_EQ (total, 3900u);
}

TEST_F (GrowingTreeAnimationTest, growsThreeToFiveBranchesAtLeastFifteenDegreesApart)
{
    tree.setRunning (true);
    tick (0);

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        const auto tipBefore = tree.getNodes()[(size_t) tree.getTipIndex()];
        tick (1500);
        ASSERT_EQ (tree.getPhase(), Tree::grow);

        // Held by reference, so that the progress read after the next tick is the current one.
        const auto& branches = tree.getBranches();
        EXPECT_GE (branches.size(), 3u);
        EXPECT_LE (branches.size(), 5u);

        for (size_t i = 0; i < branches.size(); ++i)
        {
            const auto& b = branches[i];
            EXPECT_EQ (b.parent, tree.getTipIndex());
            EXPECT_GE (b.x, 0.05f);
            EXPECT_LE (b.x, 0.95f);
            EXPECT_GE (b.y, tipBefore.y + 100.0f - 1e-3f);
            EXPECT_LE (b.y, tipBefore.y + 200.0f + 1e-3f);
            EXPECT_FLOAT_EQ (std::abs (b.shade - tipBefore.shade), 1.0f);

            for (size_t j = 0; j < i; ++j)
            {
                // x is a fraction of the width and y is in pixels, so x is scaled by 400 before
                // the angle from the vertical is taken. The least gap, pi / 12, is 15 degrees.
                const auto a1 = std::atan2 (400.0f * (b.x - tipBefore.x), b.y - tipBefore.y);
                const auto a2 = std::atan2 (400.0f * (branches[j].x - tipBefore.x), branches[j].y - tipBefore.y);
                EXPECT_GE (std::abs (a1 - a2), pi / 12.0f - 1e-5f);
            }
        }

        tick (150);
        // 150 of 300 ms is half the phase, and 1 - 0.5 cubed is 0.875.
        EXPECT_NEAR (branches.front().progress, 1.0f - std::pow (0.5f, 3.0f), 1e-5f) << "ease-out";

        runPhase (100); // grow -> settle
        runPhase (100); // settle -> choose
        EXPECT_EQ (tree.getPhase(), Tree::choose);

        ASSERT_GE (tree.getCandidateIndex(), 0);

        runPhase (100); // choose -> pan
        runPhase (100); // pan -> rest

        // After the pan the new tip stands where the root began, with its shade back at zero, so
        // the next cycle starts from the same place.
        const auto& tip = tree.getNodes()[(size_t) tree.getTipIndex()];
        EXPECT_FLOAT_EQ (tip.x, 0.5f);
        EXPECT_NEAR (tip.y, 100.0f, 1e-3f);
        EXPECT_FLOAT_EQ (tip.shade, 0.0f);
        EXPECT_EQ (tree.getCandidateIndex(), -1);
    }

    EXPECT_LE (tree.getNodes().size(), Tree::maxNodes + 5);
}

TEST_F (GrowingTreeAnimationTest, theCandidateIsTheDarkestNewNodeFirstOfEquals)
{
    tree.setRunning (true);
    tick (0);

    for (int cycle = 0; cycle < 10; ++cycle)
    {
        runPhase (100); // rest -> grow
        // A copy, because the branch count is still needed after grow has ended and the branches
        // have become the last nodes of the list.
        const auto branches = tree.getBranches();
        runPhase (100); // grow -> settle
        const auto firstNew = (int) tree.getNodes().size() - (int) branches.size();
        runPhase (100); // settle -> choose

        auto expected = firstNew;
        // New shades are one above or one below the tip's, so ties are common; the strict
        // comparison keeps the first.
        for (auto i = firstNew; i < (int) tree.getNodes().size(); ++i)
            if (tree.getNodes()[(size_t) i].shade < tree.getNodes()[(size_t) expected].shade)
                expected = i;

        EXPECT_EQ (tree.getCandidateIndex(), expected);
        runPhase (100);
        runPhase (100);
    }
}

TEST_F (GrowingTreeAnimationTest, settingTheSameStateChangesNothingAndSwitchingOffClears)
{
    tree.setRunning (true);
    tick (0);
    runPhase();
    runPhase();
    const auto nodes = tree.getNodes().size();
    ASSERT_GT (nodes, 1u);

    tree.setRunning (true);
    EXPECT_EQ (tree.getNodes().size(), nodes);
    EXPECT_EQ (tree.getPhase(), Tree::settle);

    tree.setRunning (false);
    EXPECT_EQ (tree.getPhase(), Tree::idle);
    EXPECT_TRUE (tree.getNodes().empty());
    EXPECT_TRUE (tree.getBranches().empty());

    tree.setRunning (true);
    EXPECT_EQ (tree.getNodes().size(), 1u) << "a new root";
}

TEST_F (GrowingTreeAnimationTest, takesItsParentsSizeBeforeItsOwnLayout)
{
    juce::Component parent;
    parent.setSize (300, 200);
    Tree child (&oqtest::FakeClock::read);
    // The child has no bounds of its own yet, so its root height comes from the parent: 200 / 4 =
    // 50.
    parent.addChildComponent (child);

    child.setRunning (true);
    EXPECT_EQ (child.getTreeHeight(), 200);
    EXPECT_EQ (child.getTreeWidth(), 300);
    EXPECT_FLOAT_EQ (child.getNodes()[0].y, 50.0f);

    Tree alone (&oqtest::FakeClock::read);
    alone.setRunning (true);
    EXPECT_FLOAT_EQ (alone.getNodes()[0].y, 30.0f) << "no size at all";

    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    alone.draw (g, 0, 10);
    EXPECT_EQ (oqtest::countPixelsOtherThan (image, juce::Colours::transparentBlack), 0);
}

TEST_F (GrowingTreeAnimationTest, countsTimeAcrossTheMillisecondCounterWrap)
{
    tree.setRunning (true);
    // 100 ms before the 32-bit counter wraps. This first callback sets the time base, so the jump
    // from 5000 does not count. 850 ms later the clock reads 750, and unsigned subtraction still
    // yields 850.
    oqtest::FakeClock::now = 0xffffffffu - 99u;
    tree.timerCallback();
    tick (850); // wraps
    EXPECT_NEAR (tree.getPhaseProgress(), 850.0f / 1500.0f, 1e-5f);
}

TEST_F (GrowingTreeAnimationTest, drawsADarkTreeInTheUnsetColours)
{
    tree.setRunning (true);
    tick (0);

    // Three cycles of five phases, ending in rest with several generations of nodes to draw.
    for (int i = 0; i < 3 * 5; ++i)
        runPhase (100);

    runPhase (100); // into grow, with branches on their way
    tick (150);

    const auto image = [&]
    {
        juce::Image picture (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::white);
        tree.draw (g, 400, 400);
        return picture;
    }();
    oqtest::saveScreenshot (image, "growing-tree");

    const auto& tip = tree.getNodes()[(size_t) tree.getTipIndex()];
    // Image rows run downwards and tree heights upwards, so the tip at height 100 is in row 300;
    // half the width is column 200.
    EXPECT_EQ (image.getPixelAt (200, 400 - (int) tip.y), juce::Colours::black) << "the filled tip, opaque black";
    EXPECT_GT (oqtest::countPixelsOtherThan (image, juce::Colours::white), 200);
}
