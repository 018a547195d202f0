/*
 * Shows a table's header row and turns mouse gestures on it into column widths, sort clicks and
 * select-all clicks for its listeners. The widths live in columnSpecs; code that changes them
 * stores them there and then calls resized(), which fits them to the component and places the
 * title fields. A gesture starts in mouseDown, which saves the widths and tells a border from a
 * column, goes on in mouseDrag, which computes from the saved widths, and ends in mouseUp.
 * Listeners may delete the header during a callback, so the mouse handlers check for that before
 * they go on.
 */
#include "window/AdjustableTableHeader.h"

#include "window/BaseLookAndFeel.h"
#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"

#include <numeric>

namespace oq
{
namespace
{
    // Pixels on either side of a border that still grab it: a border at 100 takes x from 95 to
    // 105.
    constexpr int borderGrabDistance = 5;
    constexpr int sortMarkHalfHeight = 7;
} // namespace

AdjustableTableHeader::SortField::SortField (const juce::String& title)
    : juce::Label ("FIELD", title)
{
    // The fields cover the header, so they must let the mouse through to its own handlers, which
    // do the sorting and resizing.
    setInterceptsMouseClicks (false, false);
}

void AdjustableTableHeader::SortField::setSortable (bool shouldBeSortable)
{
    if (shouldBeSortable == sortable)
        return;

    sortable = shouldBeSortable;
    repaint();
}

void AdjustableTableHeader::SortField::setDirection (int newDirection)
{
    if (newDirection == direction)
        return;

    direction = newDirection;
    repaint();
}

int AdjustableTableHeader::SortField::getMinimumWidth()
{
    // The 36 pixels are shared by both sides of the centred title. On the right, 18 pixels hold
    // the sort mark, which ends 14 pixels after the title.
    return getLookAndFeel().getLabelFont (*this).getStringWidth (getText()) + 36;
}

void AdjustableTableHeader::SortField::paint (juce::Graphics& g)
{
    g.fillAll (lookUpColour (*this, OqLookAndFeel::headerBackgroundColourId, true));

    if (getText().isEmpty())
        return;

    const auto titleFont = getLookAndFeel().getLabelFont (*this);
    g.setColour (lookUpColour (*this, OqLookAndFeel::headerTextColourId, true));
    g.setFont (titleFont);
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred, false);

    // Directions other than 1 and 2 draw no mark; setSortState gives 0 to the columns that are not
    // sorted.
    if (! sortable || (direction != 1 && direction != 2))
        return;

    // The right end of the centred title: 60 pixels of text in a field of 100 end at (60 + 100) /
    // 2 = 80, and the mark spans 84 to 94.
    const auto c = (titleFont.getStringWidth (getText()) + getWidth()) / 2;
    const auto lower = (float) ((getHeight() + sortMarkHalfHeight) / 2);
    const auto upper = (float) ((getHeight() - sortMarkHalfHeight) / 2);
    // Direction 1 has its base below and points up, direction 2 points down. In a field 30 high
    // the two edges lie at 18 and 11.
    const auto baseY = direction == 1 ? lower : upper;
    const auto tipY = direction == 1 ? upper : lower;

    juce::Path mark;
    mark.addTriangle ((float) (c + 4), baseY, (float) (c + 14), baseY, (float) (c + 9), tipY);
    g.fillPath (mark);
}

AdjustableTableHeader::AdjustableTableHeader (const std::vector<Column>& columns, int gap)
    : columnGap (gap)
{
    // Both lists are filled in step, so one index names the same column in sortFields and
    // columnSpecs.
    for (const auto& column : columns)
    {
        sortFields.push_back (std::make_unique<SortField> (column.title));
        columnSpecs.push_back ({ column.width, column.fixed });
    }

    addAndMakeVisible (selectAllBox);

    for (auto& field : sortFields)
        addAndMakeVisible (*field);

    selectAllBox.addListener (this);
}

AdjustableTableHeader::~AdjustableTableHeader()
{
    selectAllBox.removeListener (this);
}

void AdjustableTableHeader::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void AdjustableTableHeader::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void AdjustableTableHeader::setSelectAllVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == selectAllVisible)
        return;

    selectAllVisible = shouldBeVisible;
    selectAllBox.setVisible (selectAllVisible);
    resized();
}

void AdjustableTableHeader::setSelectAllEnabled (bool shouldBeEnabled)
{
    selectAllBox.setEnabled (shouldBeEnabled);
}

void AdjustableTableHeader::setSortable (bool shouldBeSortable)
{
    if (shouldBeSortable == sortable)
        return;

    sortable = shouldBeSortable;

    for (auto& field : sortFields)
        field->setSortable (sortable);
}

void AdjustableTableHeader::setSortState (int columnIndex, int direction)
{
    // At most one column shows a mark: the others are reset to 0, and an index outside the range
    // clears them all.
    for (size_t i = 0; i < sortFields.size(); ++i)
        sortFields[i]->setDirection ((int) i == columnIndex ? direction : 0);
}

void AdjustableTableHeader::setSelectAllState (int state)
{
    // The box numbers its states differently, so 1 and 2 change places. Another value leaves the
    // box as it is.
    switch (state)
    {
        case 0: selectAllBox.setState (0); break;
        case 1: selectAllBox.setState (2); break;
        case 2: selectAllBox.setState (1); break;
        default: break;
    }
}

std::vector<int> AdjustableTableHeader::getColumnWidths() const
{
    std::vector<int> widths;

    for (const auto& spec : columnSpecs)
        widths.push_back (spec.width);

    return widths;
}

// Measured anew on each call, because the result depends on the titles and the current label font.
std::vector<int> AdjustableTableHeader::getMinimumColumnWidths()
{
    std::vector<int> widths;

    for (auto& field : sortFields)
        widths.push_back (field->getMinimumWidth());

    return widths;
}

void AdjustableTableHeader::setColumnWidths (const std::vector<int>& widths)
{
    // The lists may differ in length: surplus widths are ignored, and columns without one keep
    // theirs.
    for (size_t i = 0; i < columnSpecs.size() && i < widths.size(); ++i)
        columnSpecs[i].width = widths[i];

    // The fit to the component may change a resizable column, so getColumnWidths can return other
    // values than those passed in.
    resized();
}

// The x of the right edge of column index. With an offset of 20 and widths 100 and 50, border 0 is
// at 120 and border 1 at 170.
int AdjustableTableHeader::getBorderPosition (int index) const
{
    auto x = getLeftOffset();

    for (int i = 0; i <= index && i < (int) columnSpecs.size(); ++i)
        x += columnSpecs[(size_t) i].width;

    return x;
}

void AdjustableTableHeader::resized()
{
    const auto halfGap = columnGap / 2;
    const auto left = getLeftOffset();
    const auto total = std::accumulate (columnSpecs.begin(), columnSpecs.end(), 0,
                                        [] (int sum, const ColumnSpec& spec) { return sum + spec.width; });

    selectAllBox.setBounds (0, 0, 20 - halfGap, getHeight());

    // The last resizable column takes whatever width the others leave.
    auto sum = total;

    // Only the first resizable column met from the right changes; after it the sum fills the
    // space, and the others get their own width back. With 300 pixels free and widths 100, 100 and
    // 50, the last becomes 100 and the rest stay.
    for (auto i = (int) columnSpecs.size() - 1; i >= 0; --i)
    {
        auto& spec = columnSpecs[(size_t) i];

        if (! spec.fixed)
        {
            const auto others = sum - spec.width;
            spec.width = getWidth() - left - others;
            sum = others + spec.width;
        }
    }

    auto x = left;

    for (size_t i = 0; i < sortFields.size(); ++i)
    {
        // The last field runs to the header's right edge whatever its stored width, so no bare
        // strip remains when all columns are fixed.
        if (i + 1 < sortFields.size())
            sortFields[i]->setBounds (x + halfGap, 0, columnSpecs[i].width - 2 * halfGap, getHeight());
        else
            sortFields[i]->setBounds (x + halfGap, 0, getWidth() - x - halfGap, getHeight());

        x += columnSpecs[i].width;
    }
}

void AdjustableTableHeader::lookAndFeelChanged()
{
    // Under a look-and-feel of another class the fields keep the font they have.
    if (auto* base = dynamic_cast<BaseLookAndFeel*> (&getLookAndFeel()))
        for (auto& field : sortFields)
            field->setFont (base->getRegularFont().withPointHeight (12.0f));
}

int AdjustableTableHeader::findBorderNear (int x) const
{
    // Where two borders are both within reach, the left one wins. The right edge of the last
    // column counts as a border too.
    for (int i = 0; i < (int) columnSpecs.size(); ++i)
        if (std::abs (x - getBorderPosition (i)) <= borderGrabDistance)
            return i;

    return -1;
}

void AdjustableTableHeader::mouseDown (const juce::MouseEvent& event)
{
    // Drag distances are measured from the press, so each drag event must start from these widths;
    // adding to the current ones would count earlier movement again.
    dragSnapshot = columnSpecs;
    draggedBorder = findBorderNear (event.x);
    clickedColumn = -1;

    // A press on a border leaves clickedColumn at -1, so releasing it there does not sort.
    if (draggedBorder >= 0)
        return;

    for (int i = 0; i < (int) columnSpecs.size(); ++i)
    {
        // The first border to the right of the pointer belongs to the pressed column. A press
        // beyond the last border selects none.
        if (getBorderPosition (i) > event.x)
        {
            clickedColumn = i;
            break;
        }
    }
}

void AdjustableTableHeader::mouseDrag (const juce::MouseEvent& event)
{
    const auto b = draggedBorder;

    if (b < 0)
        return;

    auto leftColumn = -1;
    auto rightColumn = -1;

    // Looks outwards from the border for the nearest resizable column on each side; fixed columns
    // between them only shift. With a fixed column 1 between resizable 0 and 2, border 1 resizes 0
    // and 2.
    for (auto i = b; i >= 0 && leftColumn < 0; --i)
        if (! dragSnapshot[(size_t) i].fixed)
            leftColumn = i;

    for (auto i = b + 1; i < (int) dragSnapshot.size() && rightColumn < 0; ++i)
        if (! dragSnapshot[(size_t) i].fixed)
            rightColumn = i;

    if (leftColumn < 0 || rightColumn < 0)
        return;

    const auto minimums = getMinimumColumnWidths();
    const auto dx = event.getDistanceFromDragStartX();
    const auto leftWidth = dragSnapshot[(size_t) leftColumn].width;
    const auto rightWidth = dragSnapshot[(size_t) rightColumn].width;
    // The shrinking column stops at its minimum, and the other gains just what it lost. With
    // widths 100 and 80, a right minimum of 60 and dx 50, delta is 80 - 60 = 20, giving 120 and
    // 60.
    const auto delta = dx >= 0 ? rightWidth - juce::jmax (rightWidth - dx, minimums[(size_t) rightColumn])
                               : juce::jmax (leftWidth + dx, minimums[(size_t) leftColumn]) - leftWidth;

    columnSpecs = dragSnapshot;
    columnSpecs[(size_t) leftColumn].width = leftWidth + delta;
    columnSpecs[(size_t) rightColumn].width = rightWidth - delta;

    // The listeners are told before the fields are laid out again. One of them may delete this
    // header, and then resized() must not run.
    const juce::Component::SafePointer<AdjustableTableHeader> alive (this);
    listeners.call ([this] (Listener& l) { l.columnWidthsChanged (*this); });

    if (alive != nullptr)
        resized();
}

void AdjustableTableHeader::mouseUp (const juce::MouseEvent& event)
{
    // The gesture is ended before the listeners are called, so a callback does not find a drag or
    // click still pending.
    const auto column = clickedColumn;
    clickedColumn = -1;
    draggedBorder = -1;

    // A press that was moved before its release is no click and does not sort.
    if (column >= 0 && ! event.mouseWasDraggedSinceMouseDown())
    {
        const juce::Component::SafePointer<AdjustableTableHeader> alive (this);
        listeners.call ([this, column] (Listener& l) { l.sortFieldClicked (*this, column); });

        if (alive == nullptr)
            return;
    }

    updateMouseCursor (event.x);
}

void AdjustableTableHeader::mouseEnter (const juce::MouseEvent& event)
{
    updateMouseCursor (event.x);
}

void AdjustableTableHeader::mouseMove (const juce::MouseEvent& event)
{
    updateMouseCursor (event.x);
}

void AdjustableTableHeader::mouseExit (const juce::MouseEvent& event)
{
    updateMouseCursor (event.x);
}

void AdjustableTableHeader::updateMouseCursor (int x)
{
    // During a drag the grabbed border decides, even when the pointer has left it because a column
    // reached its minimum.
    const auto border = draggedBorder >= 0 ? draggedBorder : findBorderNear (x);
    const auto count = (int) columnSpecs.size();
    // The resize cursor needs a resizable column directly on both sides; the last border has no
    // right neighbour, and testing for it first keeps the index border + 1 in range.
    const auto resizable = border >= 0 && border < count - 1
                        && ! columnSpecs[(size_t) border].fixed && ! columnSpecs[(size_t) border + 1].fixed;

    setMouseCursor (resizable ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void AdjustableTableHeader::buttonClicked (juce::Button*)
{
    // The select-all box is the one button this class listens to, so the argument is not needed.
    // The click is only passed on; the box's state is set through setSelectAllState.
    listeners.call ([this] (Listener& l) { l.selectAllClicked (*this); });
}

} // namespace oq
