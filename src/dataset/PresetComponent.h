#pragma once

#include "dataset/Preset.h"
#include "window/SelectorButton.h"

#include "assistant/OrderedListenerList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace oq
{

/** One row of the preset list: a selection dot and the preset's ID, NAME and AUTHOR in
    columns as wide as the table header's. The row follows its preset's selected flag;
    a click (a release without a drag) goes to the row's listeners, which decide what it
    selects. Message thread.
*/
class PresetComponent : public juce::Component,
                        private Preset::Listener
{
public:
    /** Told of a click on the row, with the modifier keys held. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void presetClicked (PresetComponent& row, juce::ModifierKeys modifiers) = 0;
    };

    /** A row for preset; columnGap is the header's gap between two columns. */
    PresetComponent (std::shared_ptr<Preset> preset, int columnGap);
    ~PresetComponent() override;

    Preset& getPreset() const noexcept { return *preset; }

    /** A null or already registered listener is ignored. */
    void addListener (Listener* listener);

    /** Safe during a notification. */
    void removeListener (Listener* listener);

    /** The ID, NAME and AUTHOR widths of the header; lays the row out again. The AUTHOR
        label always reaches the row's right edge. */
    void setColumnWidths (int idWidth, int nameWidth, int authorWidth);

    /** The widths the ID, NAME and AUTHOR columns need to show this row's texts whole. */
    std::array<int, 3> getPreferredColumnWidths();

    SelectorButton& getSelector() noexcept { return selector; }
    juce::Label& getColumnLabel (int column) noexcept { return *labels[(size_t) column]; }

    void resized() override;
    void lookAndFeelChanged() override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void presetSelectionChanged (Preset& changed) override;
    void updateLook();

    std::shared_ptr<Preset> preset;
    int columnGap;
    SelectorButton selector;
    juce::Label idLabel, nameLabel, authorLabel;
    std::array<juce::Label*, 3> labels { &idLabel, &nameLabel, &authorLabel };
    std::array<int, 3> columnWidths { 0, 0, 0 };
    OrderedListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (PresetComponent)
};

} // namespace oq
