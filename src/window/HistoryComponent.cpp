#include "window/HistoryComponent.h"

namespace oq
{
namespace
{
    constexpr int emptyContentHeight = 40;
    constexpr int listTop = 20;
    constexpr int sideMargin = 6;
    constexpr int entryGap = 8;
    constexpr int listBottomMargin = 28;

    /** Hides a component for its lifetime when it was visible. Each bounds change, addition
        or removal of a showing component asks the X server whether the window is minimised:
        a round trip per entry and per icon, which a hidden list skips. */
    class HiddenWhileBuilt
    {
    public:
        explicit HiddenWhileBuilt (juce::Component& c) : component (c), wasVisible (c.isVisible())
        {
            component.setVisible (false);
        }

        ~HiddenWhileBuilt()
        {
            component.setVisible (wasVisible);
        }

    private:
        juce::Component& component;
        const bool wasVisible;

        JUCE_DECLARE_NON_COPYABLE (HiddenWhileBuilt)
    };
} // namespace

//==============================================================================
HistoryComponent::ContentComponent::ContentComponent (HistoryComponent& ownerPage)
    : owner (&ownerPage)
{
}

void HistoryComponent::ContentComponent::moved()
{
    owner->fetchMoreIfAtEnd();
}

//==============================================================================
HistoryComponent::LoadingMoreEntry::LoadingMoreEntry()
{
    addAndMakeVisible (spinner);
    setAlpha (0.5f);
}

void HistoryComponent::LoadingMoreEntry::resized()
{
    const auto side = getHeight() - 12;
    spinner.setBounds (getLocalBounds().withSizeKeepingCentre (side, side));
}

//==============================================================================
HistoryComponent::HistoryComponent (OqAssistantServer& serverToShow)
    : server (&serverToShow), content (*this)
{
    addAndMakeVisible (viewport);
    viewport.setScrollBarsShown (false, false, true, false);
    viewport.setViewedComponent (&content, false);

    updateEntries();
    server->addListener (this);
}

HistoryComponent::~HistoryComponent()
{
    server->removeListener (this);
    viewport.setViewedComponent (nullptr, false);
}

void HistoryComponent::assistantConversationsChanged()
{
    updateEntries();
}

void HistoryComponent::visibilityChanged()
{
    fetchMoreIfAtEnd();
    updateEntries();
}

void HistoryComponent::resized()
{
    viewport.setBounds (getLocalBounds());
    updateLayout();
}

void HistoryComponent::updateEntries()
{
    {
        const HiddenWhileBuilt hidden (content);
        makeEntries();
        layOutEntries();
    }

    fetchMoreIfAtEnd();
}

void HistoryComponent::makeEntries()
{
    // Taken off together first: a child deleted on its own searches its parent's list for itself.
    content.removeAllChildren();
    entries.clear();

    const auto add = [this] (std::unique_ptr<IntrinsicHeightComponent> entry)
    {
        content.addAndMakeVisible (*entry);
        entry->sendLookAndFeelChange();
        entries.push_back (std::move (entry));
    };

    // A copy: the list may change while the entries are made.
    const auto conversations = server->getConversations();

    for (const auto& conversation : conversations)
        add (std::make_unique<Entry> (*server, conversation));

    if (server->hasMoreConversations())
        add (std::make_unique<LoadingMoreEntry>());
}

void HistoryComponent::updateLayout()
{
    {
        const HiddenWhileBuilt hidden (content);
        layOutEntries();
    }

    fetchMoreIfAtEnd();
}

void HistoryComponent::layOutEntries()
{
    const auto w = getWidth();
    auto contentHeight = emptyContentHeight;
    auto y = listTop;

    for (const auto& entry : entries)
    {
        entry->setBounds (sideMargin, y, w - 2 * sideMargin, 0);
        entry->setBounds (sideMargin, y, w - 2 * sideMargin, entry->getIntrinsicHeight());
        y = entry->getBottom() + entryGap;
        contentHeight = entry->getBottom() + listBottomMargin;
    }

    content.setSize (w, contentHeight);
}

void HistoryComponent::fetchMoreIfAtEnd()
{
    // The server ignores the call while a page loads or after the last one.
    if (content.getY() + content.getHeight() - viewport.getHeight() <= 0)
        server->fetchMoreConversations();
}

} // namespace oq
