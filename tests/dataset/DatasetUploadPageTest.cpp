/*
 * Drives the dataset wizard to its upload step and checks what that page shows after a refused
 * upload and after a successful one. The failure test starts from the wizard fixture's server and
 * follows the status through a listener on the upload model, over a first attempt and a retry. The
 * success fixture builds its own wizard on the signed-in server and finishes the upload in SetUp,
 * so its test starts with an id on the page. Both tests leave by the page's own button and check
 * that the builder is back at step 0 and the server in the chat view.
 */
#include "assistant/RoadFixture.h"
#include "dataset/WizardPageFixture.h"
#include "support/ClipboardLock.h"

namespace oqtest
{
namespace
{

/** Records the upload page's status at every notification of its model; the page
    registered first, so it has refreshed already. */
struct StatusRecorder : oq::DatasetUploadModel::Listener
{
    explicit StatusRecorder (juce::Label& statusToRead) : status (statusToRead) {}
    void uploadChanged() override { seen.push_back (status.getText().toStdString()); }

    // Held by reference, so the wizard that owns the label must outlive the recorder.
    juce::Label& status;
    // One entry per notification, repeats included, so the size tells how many have come.
    std::vector<std::string> seen;
};

class DatasetUploadPageTest : public WizardPageFixture
{
protected:
    oq::DatasetUploadPage& page() { return wizard->getUploadPage(); }

    // The names keep this order in the result, so a failed upload reads "EXIT RETRY".
    std::string visible() { return visibleButtons (page(), { "EXIT", "RETRY", "DONE" }); }
};

// The fixture's server is signed out, so the service client refuses the upload.
TEST_F (DatasetUploadPageTest, AFailureShowsItsMessageWithExitAndRetry)
{
    makeWizard (12);
    ASSERT_TRUE (generateAll());
    auto& model = builder->getUploadModel();
    // Registered before the step that starts the upload; later it would miss "Uploading...".
    StatusRecorder recorder (labelOf (page(), "status"));
    model.addListener (&recorder);

    builder->nextStep();
    ASSERT_TRUE (pumpUntil ([&] { return model.getError().isNotEmpty(); }));

    EXPECT_EQ (titleOf (page()), "[4/4]: Upload dataset");
    EXPECT_EQ (recorder.seen, (std::vector<std::string> { "Uploading...", "Error:Logged out" }));
    EXPECT_EQ (labelOf (page(), "status").findColour (juce::Label::textColourId), oq::Palette::negative);
    EXPECT_EQ (visible(), "EXIT RETRY");
    EXPECT_FALSE (labelOf (page(), "caption").isVisible());
    EXPECT_FALSE (page().getDatasetIdLabel().isVisible());
    EXPECT_FALSE (page().getCopyButton().isVisible());
    saveShot ("dataset-upload-page-failed");

    // RETRY clears the error at once and sends the dataset again.
    ASSERT_TRUE (click (buttonOf (page(), "RETRY")));
    // Both attempts end in the same error text, so the wait counts notifications instead: two from
    // the first attempt and two from the retry make 4.
    ASSERT_TRUE (pumpUntil ([&] { return recorder.seen.size() == 4; }));
    EXPECT_EQ (recorder.seen[2], "Uploading...");
    EXPECT_EQ (recorder.seen[3], "Error:Logged out");
    // The recorder is a local and goes before the fixture's model does, so it must not stay
    // registered. It also no longer records what EXIT causes.
    model.removeListener (&recorder);

    // The status sits centred in the body while no id is shown.
    EXPECT_EQ (labelOf (page(), "status").getBounds(), juce::Rectangle<int> (0, 36 + (376 + 40 - 60) / 2, 568, 20));

    // Another view first, so that finding the chat view afterwards proves that EXIT switched to
    // it.
    server->setViewMode (oq::ViewMode::datasets);
    ASSERT_TRUE (click (buttonOf (page(), "EXIT")));
    EXPECT_EQ (builder->getStep(), 0);
    EXPECT_EQ (server->getViewMode(), oq::ViewMode::chat);
    EXPECT_EQ (labelOf (page(), "status").getText(), "Uploading...") << "a reset model has neither id nor error";
}

/** The wizard of a server signed in to the loopback fake services, whose upload works. */
class DatasetUploadSuccessTest : public RoadFixture
{
protected:
    // The host gets its presets before the base set-up, so the getPresetList call awaited here
    // finds them. After that the wizard is walked step by step, and each wait lets the generation
    // or the upload end before anything relies on it.
    void SetUp() override
    {
        host.setPresetList (wizardPresetList (12));
        RoadFixture::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        ASSERT_TRUE (pumpUntil ([this] { return ! host.callsOf ("getPresetList").empty(); }));

        builder = &server().getDatasetBuilder();
        wizard = std::make_unique<oq::DatasetComponent> (*builder);
        wizard->setBounds (0, 0, 600, 480);

        builder->nextStep();
        builder->getInfoModel().setName ("Warm pads");
        builder->nextStep();
        ASSERT_TRUE (pumpUntil ([this] { return ! builder->getGenerateModel().isRunning(); }));
        builder->nextStep();
        ASSERT_TRUE (pumpUntil ([this] { return builder->getUploadModel().canProceed(); }));
        ASSERT_EQ (builder->getUploadModel().getError(), "");
    }

    // The wizard goes first, while the builder it refers to and its look-and-feel still exist. The
    // default is then reset, because JUCE must not keep pointing at a look-and-feel that is about
    // to be destroyed.
    void TearDown() override
    {
        wizard.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        RoadFixture::TearDown();
    }

    oq::DatasetUploadPage& page() { return wizard->getUploadPage(); }

    oq::OqLookAndFeel lookAndFeel;
    // Borrowed from the server, not owned; set in SetUp.
    oq::DatasetBuilder* builder = nullptr;
    std::unique_ptr<oq::DatasetComponent> wizard;
};

TEST_F (DatasetUploadSuccessTest, ASuccessShowsTheIdWithACopyButtonAndDone)
{
    const auto id = builder->getUploadModel().getDatasetId();
    auto& idLabel = page().getDatasetIdLabel();
    auto& status = labelOf (page(), "status");
    const auto body = juce::Rectangle<int> (0, 36, 568, 376);
    // Three rows of 20 are centred in the body: 36 + (376 - 60) / 2 = 194 for the status, then 214
    // for the caption and 234 for the id.
    const auto statusY = body.getY() + (body.getHeight() - 60) / 2;

    EXPECT_EQ (status.getText(), "Uploaded successfully.");
    EXPECT_EQ (status.findColour (juce::Label::textColourId), oq::Palette::accent);
    EXPECT_EQ (visibleButtons (page(), { "EXIT", "RETRY", "DONE" }), "DONE");
    EXPECT_TRUE (labelOf (page(), "caption").isVisible());
    EXPECT_EQ (labelOf (page(), "caption").getText(), "Your dataset ID is:");
    EXPECT_EQ (idLabel.getText(), id);
    EXPECT_TRUE (page().getCopyButton().isVisible());

    // Measured with the font the label is drawn in, so the expected bounds follow the id's real
    // width. An id 100 wide would start at (568 - 100) / 2 = 234, with the copy button at 334.
    const auto idWidth = lookAndFeel.getLabelFont (idLabel).getStringWidth (id);
    EXPECT_EQ (status.getBounds(), juce::Rectangle<int> (0, statusY, 568, 20));
    EXPECT_EQ (labelOf (page(), "caption").getBounds(), juce::Rectangle<int> (0, statusY + 20, 568, 20));
    EXPECT_EQ (idLabel.getBounds(), juce::Rectangle<int> ((568 - idWidth) / 2, statusY + 40, idWidth, 20));
    EXPECT_EQ (page().getCopyButton().getBounds(), juce::Rectangle<int> (idLabel.getRight(), statusY + 40, 20, 20));

    saveScreenshot (snapshot (*wizard), "dataset-upload-page-done");

    // Copying puts the id on the clipboard and confirms it; a second click copies again
    // and leaves the confirmation as it is; the timer then brings the id back.
    const oqtest::ClipboardLock clipboard;
    ASSERT_TRUE (click (page().getCopyButton()));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), id);
    EXPECT_EQ (idLabel.getText(), "COPIED");
    EXPECT_TRUE (idLabel.isShowingConfirmation());
    saveScreenshot (snapshot (*wizard), "dataset-upload-page-copied");

    // Overwrites the first copy; otherwise the id still on the clipboard would let the next check
    // pass without a second copy.
    juce::SystemClipboard::copyTextToClipboard ("something else");
    ASSERT_TRUE (click (page().getCopyButton()));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), id);
    EXPECT_EQ (idLabel.getText(), "COPIED");

    // Called directly, so the test need not wait for the timer to fire.
    idLabel.timerCallback();
    EXPECT_EQ (idLabel.getText(), id);
    EXPECT_FALSE (idLabel.isShowingConfirmation());
    EXPECT_EQ (idLabel.findColour (juce::Label::textColourId), oq::Palette::accent);

    server().setViewMode (oq::ViewMode::datasets);
    ASSERT_TRUE (click (buttonOf (page(), "DONE")));
    EXPECT_EQ (builder->getStep(), 0);
    EXPECT_EQ (server().getViewMode(), oq::ViewMode::chat);
    EXPECT_FALSE (page().getDatasetIdLabel().isVisible());
}

} // namespace
} // namespace oqtest
