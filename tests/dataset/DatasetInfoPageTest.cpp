/*
 * Drives the wizard's info page through its editors and buttons and compares it with the info
 * model behind it. Typed text travels from editor to model by a posted message, and the model's
 * cut text and remaining counts travel back to the page, so the tests pump messages between typing
 * and checking. The last test fixes the layout in pixels.
 */
#include "dataset/WizardPageFixture.h"

namespace oqtest
{
namespace
{

class DatasetInfoPageTest : public WizardPageFixture
{
protected:
    oq::DatasetInfoPage& page() { return wizard->getInfoPage(); }
    oq::DatasetInfoModel& model() { return builder->getInfoModel(); }

    /** Types text at the end of editor and waits for the editor's change message. */
    bool type (juce::TextEditor& editor, const juce::String& text)
    {
        // Both texts are joined so that one comparison notices a change in either. The result is
        // false when the model ends up unchanged, for instance because the added text was cut off
        // again.
        const auto before = juce::String (model().getName() + "|" + model().getDescription());
        editor.moveCaretToEnd();
        editor.insertTextAtCaret (text);
        return pumpUntil ([&] { return juce::String (model().getName() + "|" + model().getDescription()) != before; });
    }
};

TEST_F (DatasetInfoPageTest, TypingReachesTheModelAndTheModelsLimitsReachTheEditors)
{
    makeWizard (12);
    goToInfoStep ("");
    auto& nameEditor = page().getNameEditor();
    auto& descriptionEditor = page().getDescriptionEditor();

    EXPECT_EQ (titleOf (page()), "[2/4]: Provide dataset info");
    EXPECT_EQ (labelOf (page(), "nameCount").getText(), "32");
    EXPECT_EQ (labelOf (page(), "descriptionCount").getText(), "512");
    EXPECT_FALSE (buttonOf (page(), "NEXT").isEnabled());

    ASSERT_TRUE (type (nameEditor, "Warm pads"));
    EXPECT_EQ (model().getName(), "Warm pads");
    EXPECT_EQ (labelOf (page(), "nameCount").getText(), "23");
    EXPECT_TRUE (buttonOf (page(), "NEXT").isEnabled());

    // "Warm pads" has 9 characters, so 23 more fill the name to exactly 32.
    ASSERT_TRUE (type (nameEditor, juce::String::repeatedString ("x", 23)));
    EXPECT_EQ (nameEditor.getText().length(), 32);
    EXPECT_EQ (labelOf (page(), "nameCount").getText(), "0");

    // The 33rd character is cut by the model and disappears from the editor.
    nameEditor.insertTextAtCaret ("y");
    // The model's name does not change here, so type() would wait in vain. Waiting on the editor
    // works because it holds 33 characters until its change message is handled.
    EXPECT_TRUE (pumpUntil ([&] { return nameEditor.getText().length() == 32; }));
    EXPECT_EQ (model().getName().length(), 32);
    EXPECT_FALSE (nameEditor.getText().containsChar ('y'));
    EXPECT_EQ (labelOf (page(), "nameCount").getText(), "0");

    ASSERT_TRUE (type (descriptionEditor, "Slow attack"));
    EXPECT_EQ (model().getDescription(), "Slow attack");
    EXPECT_EQ (labelOf (page(), "descriptionCount").getText(), "501");

    saveShot ("dataset-info-page");

    // A change made elsewhere (the wizard's reset) is shown at once.
    model().reset();
    // No messages are pumped after the reset, so the page has to update within the call itself.
    EXPECT_EQ (nameEditor.getText(), "");
    EXPECT_EQ (descriptionEditor.getText(), "");
    EXPECT_EQ (labelOf (page(), "nameCount").getText(), "32");
    EXPECT_FALSE (buttonOf (page(), "NEXT").isEnabled());
}

TEST_F (DatasetInfoPageTest, ButtonsMoveTheWizard)
{
    makeWizard (12);

    struct Case
    {
        const char* button;
        int step;
    };

    for (const auto& c : { Case { "BACK", 0 }, Case { "NEXT", 2 }, Case { "EXIT", 0 } })
    {
        // Leaves the step reached by the case before, including the run that NEXT starts. EXIT has
        // to stay the last case: it ends at step 0 just like BACK, and the empty name checked
        // after the loop is what tells them apart.
        builder->cancel();
        goToInfoStep();
        ASSERT_TRUE (click (buttonOf (page(), c.button))) << c.button;
        EXPECT_EQ (builder->getStep(), c.step) << c.button;
    }

    EXPECT_EQ (model().getName(), "") << "EXIT resets the wizard";
}

TEST_F (DatasetInfoPageTest, EditorsAndCountsSitInACentredBlock)
{
    makeWizard (12);
    // The page is 568 by 448 and the block 300 by 196. With 36 kept free above and below, the
    // block starts at x = 134 and y = 36 + 180 / 2 = 126.
    const auto origin = juce::Point<int> ((568 - 300) / 2, 36 + (448 - 72 - 196) / 2);

    EXPECT_EQ (labelOf (page(), "nameCaption").getBounds(), juce::Rectangle<int> (0, 0, 300, 20) + origin);
    EXPECT_EQ (page().getNameEditor().getBounds(), juce::Rectangle<int> (0, 20, 300, 24) + origin);
    EXPECT_EQ (labelOf (page(), "nameCount").getBounds(), juce::Rectangle<int> (270, 20, 30, 24) + origin);
    EXPECT_EQ (labelOf (page(), "descriptionCaption").getBounds(), juce::Rectangle<int> (0, 76, 300, 20) + origin);
    EXPECT_EQ (page().getDescriptionEditor().getBounds(), juce::Rectangle<int> (0, 96, 300, 100) + origin);
    EXPECT_EQ (labelOf (page(), "descriptionCount").getBounds(), juce::Rectangle<int> (260, 176, 40, 20) + origin);
    EXPECT_TRUE (page().getDescriptionEditor().isMultiLine());
    EXPECT_FALSE (page().getNameEditor().isMultiLine());

    EXPECT_EQ (buttonOf (page(), "EXIT").getBounds(), juce::Rectangle<int> (0, 428, 60, 20));
    EXPECT_EQ (buttonOf (page(), "BACK").getBounds(), juce::Rectangle<int> (568 - 136, 428, 60, 20));
    EXPECT_EQ (buttonOf (page(), "NEXT").getBounds(), juce::Rectangle<int> (568 - 60, 428, 60, 20));
}

} // namespace
} // namespace oqtest
