/*
 * Checks the length limits and notifications of the dataset info model without any page. Texts are
 * set directly on a builder's model, then the kept text, the characters left and the permission to
 * go on are read back, while a DatasetRecorder notes the notifications.
 */
#include "dataset/DatasetFixture.h"

namespace
{
using namespace oqtest;

class DatasetInfoModelTest : public DatasetFixture
{
};

juce::String repeated (const char* utf8, int times)
{
    return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times);
}

TEST_F (DatasetInfoModelTest, textsAreCutToTheirLimitInCharacters)
{
    auto& info = makeBuilder (10).getInfoModel();

    struct Case
    {
        juce::String text;
        int nameLength, nameLeft, descriptionLength, descriptionLeft;
    };

    // A name holds 32 characters and a description 512, so 40 letters give a name of 32 with 0
    // left and a description of 40 with 472 left.
    const Case cases[] = {
        { "", 0, 32, 0, 512 },
        { repeated ("a", 31), 31, 1, 31, 481 },
        { repeated ("a", 40), 32, 0, 40, 472 },
        { repeated ("\xc3\xa9", 32), 32, 0, 32, 480 },      // two UTF-8 bytes each
        { repeated ("\xf0\x9f\x8e\xb9", 33), 32, 0, 33, 479 }, // four UTF-8 bytes each
        { repeated ("b", 600), 32, 0, 512, 0 },
    };

    for (const auto& c : cases)
    {
        info.setName (c.text);
        info.setDescription (c.text);

        EXPECT_EQ (info.getName().length(), c.nameLength) << c.text;
        EXPECT_EQ (info.getRemainingNameCharacters(), c.nameLeft) << c.text;
        EXPECT_TRUE (c.text.startsWith (info.getName()));
        EXPECT_EQ (info.getDescription().length(), c.descriptionLength) << c.text;
        EXPECT_EQ (info.getRemainingDescriptionCharacters(), c.descriptionLeft) << c.text;
        EXPECT_TRUE (c.text.startsWith (info.getDescription()));
    }
}

TEST_F (DatasetInfoModelTest, anyNameLetsTheWizardGoOnAndEverySetIsTold)
{
    auto& info = makeBuilder (10).getInfoModel();
    DatasetRecorder recorder;
    info.addListener (&recorder);

    EXPECT_FALSE (info.canProceed());
    info.setDescription ("only a description");
    EXPECT_FALSE (info.canProceed());
    info.setName ("   ");
    EXPECT_TRUE (info.canProceed());
    // Setting the same text again still notifies, which gives the third "info". take() also
    // empties the record, so the reset below shows its own single notification.
    info.setName ("   ");
    EXPECT_EQ (recorder.take(), "info info info");

    info.reset();
    EXPECT_EQ (info.getName(), "");
    EXPECT_EQ (info.getDescription(), "");
    EXPECT_FALSE (info.canProceed());
    EXPECT_EQ (recorder.take(), "info");

    info.removeListener (&recorder);
}

} // namespace
