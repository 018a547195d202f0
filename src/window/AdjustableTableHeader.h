#pragma once

#include "assistant/OrderedListenerList.h"
#include "window/SelectorButton.h"

#include <memory>
#include <vector>

namespace oq
{

/** The header row of a table of text columns: a title per column with an optional sort
    mark, borders that the user drags to move width between resizable columns, and a
    tri-state select-all box at the left. It owns no table data: listeners hear of
    title clicks, select-all clicks and width changes, and the table's owner sets the
    marks, the select-all state and the widths. Message thread.
*/
class AdjustableTableHeader : public juce::Component,
                              private juce::Button::Listener
{
public:
    struct Column
    {
        bool fixed = false;   // keeps its width on resizing and dragging
        int width = 0;
        juce::String title;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectAllClicked (AdjustableTableHeader&) = 0;
        virtual void sortFieldClicked (AdjustableTableHeader&, int columnIndex) = 0;
        virtual void columnWidthsChanged (AdjustableTableHeader&) = 0;
    };

    /** One column's title; takes no mouse clicks, so they reach the header. */
    class SortField : public juce::Label
    {
    public:
        explicit SortField (const juce::String& title);

        void paint (juce::Graphics&) override;

        void setSortable (bool shouldBeSortable);
        /** 0 no mark, 1 a triangle pointing up, 2 pointing down. */
        void setDirection (int newDirection);
        int getDirection() const noexcept { return direction; }

        /** The title's width in the look-and-feel's label font, plus 36. */
        int getMinimumWidth();

    private:
        bool sortable = true;
        int direction = 0;
    };

    AdjustableTableHeader (const std::vector<Column>& columns, int columnGap);
    ~AdjustableTableHeader() override;

    /** Null and duplicates are ignored. */
    void addListener (Listener*);
    /** Safe during a notification. */
    void removeListener (Listener*);

    void setSelectAllVisible (bool shouldBeVisible);
    void setSelectAllEnabled (bool shouldBeEnabled);
    void setSortable (bool shouldBeSortable);
    /** Marks that column, clearing every other; an index outside the columns clears all. */
    void setSortState (int columnIndex, int direction);
    /** 0 none, 1 some (partial box), 2 all (full box); other values change nothing. */
    void setSelectAllState (int state);

    std::vector<int> getColumnWidths() const;
    std::vector<int> getMinimumColumnWidths();
    /** One width per column, in column order; lays out again without notifying. */
    void setColumnWidths (const std::vector<int>& widths);

    /** The x position of the right edge of column index. */
    int getBorderPosition (int index) const;

    SelectorButton& getSelectAllBox() noexcept { return selectAllBox; }
    SortField& getSortField (int index) { return *sortFields[(size_t) index]; }

    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    struct ColumnSpec
    {
        int width = 0;
        bool fixed = false;
    };

    void buttonClicked (juce::Button*) override;
    int getLeftOffset() const noexcept { return selectAllVisible ? 20 : 0; }
    int findBorderNear (int x) const;
    void updateMouseCursor (int x);

    int columnGap;
    SelectorButton selectAllBox;
    std::vector<std::unique_ptr<SortField>> sortFields;
    std::vector<ColumnSpec> columnSpecs;
    bool selectAllVisible = true;
    std::vector<ColumnSpec> dragSnapshot;
    bool sortable = true;
    int clickedColumn = -1;
    int draggedBorder = -1;
    OrderedListenerList<Listener> listeners;
};

} // namespace oq
