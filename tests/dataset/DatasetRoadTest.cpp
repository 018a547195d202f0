/*
 * Takes a dataset from the host's presets through generation and upload to the fake services, and
 * checks both the upload model and what the services received. An upload is two requests, one that
 * creates the record and one that puts the content, and its outcome comes back to the model
 * through the message queue. Tests hold back or alter a reply to fix the moment at which something
 * else happens, such as a retry, an exit, the server's release or a change of account.
 */
#include "assistant/RoadFixture.h"
#include "dataset/DatasetFixture.h"
#include "support/QueuedMessages.h"

namespace
{
using namespace oqtest;
using namespace std::chrono_literals;

const oqfake::Route createRoute = oqfake::Route::post ("products/*/datasets");
const oqfake::Route contentRoute = oqfake::Route::put ("upload/*");

/** The whole wizard through the C entry points, with the test host's presets, against
    the loopback fake services. */
class DatasetRoadTest : public RoadFixture
{
protected:
    void SetUp() override
    {
        // The host is set up before the base class's SetUp, so that the presets and the load
        // callback are in place for whatever that starts.
        host.setPresetList (presetListJson (12));
        host.onCall ("loadPreset", [this]
        {
            const auto id = host.callsOf ("loadPreset").back().text;
            // Putting the loaded id into the settings lets a test prove that each example got the
            // settings of its own preset. 0.125 is exact in binary, so it is written back
            // unchanged.
            host.setCurrentSettings (R"({"gain": 0.125, "preset": ")" + id + R"("})");
        });

        RoadFixture::SetUp();
    }

    oq::DatasetBuilder& builder() const { return server().getDatasetBuilder(); }
    oq::DatasetUploadModel& uploadModel() const { return builder().getUploadModel(); }

    /** Loads the presets, keeps the first ten, names the dataset and generates it. */
    void generate (const juce::String& name = "Road pads")
    {
        auto& content = builder().getContentModel();
        // The preset list arrives by way of the message loop, and indexing it before all 12 are
        // there would go out of range.
        ASSERT_TRUE (pumpUntil ([&] { return content.getPresets().size() == 12; }));
        content.setPresetSelected (*content.getPresets()[10], false, false);
        content.setPresetSelected (*content.getPresets()[11], false, false);

        builder().nextStep();
        builder().getInfoModel().setName (name);
        builder().getInfoModel().setDescription ("ten pads");
        builder().nextStep();
        ASSERT_TRUE (pumpUntil ([this] { return ! builder().getGenerateModel().isRunning(); }));
        ASSERT_TRUE (builder().getGenerateModel().canProceed());
    }

    bool awaitOutcome() const
    {
        // True after a success and after a failure alike, so callers have to check the error or
        // the dataset id as well.
        return pumpUntil ([this] { return uploadModel().canProceed(); }, 20000);
    }
};

TEST_F (DatasetRoadTest, aDatasetOfTenPresetsReachesTheServiceAndTheWizardEndsInTheChat)
{
    // A failed ASSERT inside generate() leaves only that function; this wrapper makes it end the
    // test too.
    ASSERT_NO_FATAL_FAILURE (generate());
    server().setViewMode (oq::ViewMode::datasets);

    DatasetRecorder recorder;
    uploadModel().addListener (&recorder);
    builder().nextStep();
    EXPECT_EQ (builder().getStep(), 3);
    EXPECT_TRUE (uploadModel().isUploading());
    ASSERT_TRUE (awaitOutcome());
    // One notification for the start and one for the outcome.
    EXPECT_EQ (recorder.take(), "upload upload");

    ASSERT_EQ (uploadModel().getError(), "");
    const auto record = services.assistant().dataset (uploadModel().getDatasetId().toStdString());
    ASSERT_TRUE (record.has_value());
    EXPECT_EQ (record->productId, "p1");
    EXPECT_EQ (record->name, "Road pads");
    EXPECT_EQ (record->description, "ten pads");
    EXPECT_EQ (juce::String (record->schemaHash), server().getSchemaHash());
    ASSERT_TRUE (record->uploadedContent.has_value());
    // The request that puts the content must go out without the Authorization header.
    EXPECT_FALSE (services.lastRequest (contentRoute)->header ("Authorization").has_value());

    const auto content = juce::JSON::parse (juce::String::fromUTF8 (record->uploadedContent->c_str()));
    ASSERT_TRUE (content.isArray());
    ASSERT_EQ (content.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        const auto number = juce::String (i + 1);
        // Compared as text, so the order of the members counts too. For i = 0 this expects "Preset
        // 1" with "p01", for i = 9 "Preset 10" with "p10".
        EXPECT_EQ (juce::JSON::toString (content[i], true),
                   R"({"name": "Preset )" + number + R"(", "category": "Pads", "tags": ["warm", "slow"], "settings": {"gain": 0.125, "preset": "p)"
                       + number.paddedLeft ('0', 2) + R"("}})");
    }

    // Going on from the last step finishes the wizard and resets it: all 12 presets are selected
    // again although two had been deselected, and the dataset id is gone.
    builder().nextStep();
    EXPECT_EQ (builder().getStep(), 0);
    EXPECT_EQ (server().getViewMode(), oq::ViewMode::chat);
    EXPECT_EQ (builder().getContentModel().getNumSelected(), 12);
    EXPECT_EQ (uploadModel().getDatasetId(), "");
    uploadModel().removeListener (&recorder);
}

TEST_F (DatasetRoadTest, aFailedUploadKeepsItsMessageAndRetrySendsBothRequestsAgain)
{
    ASSERT_NO_FATAL_FAILURE (generate());
    // The scripted error serves a single request, so the retry below gets the service's normal
    // reply. The record itself was created, yet the model keeps no id for it.
    services.script (contentRoute, oqfake::Reply::error (500, "disk full"));

    builder().nextStep();
    ASSERT_TRUE (awaitOutcome());
    EXPECT_EQ (uploadModel().getError(), "Upload failed, HTTP status code 500");
    EXPECT_EQ (uploadModel().getDatasetId(), "");

    // Without arguments upload() sends the data of the last start again. It creates a new record
    // instead of reusing the first one, hence two requests on each route.
    uploadModel().upload();
    EXPECT_EQ (uploadModel().getError(), "") << "cleared at once";
    EXPECT_TRUE (uploadModel().isUploading());
    EXPECT_FALSE (uploadModel().canProceed());
    ASSERT_TRUE (awaitOutcome());

    EXPECT_EQ (uploadModel().getError(), "");
    EXPECT_EQ (services.requestCount (createRoute), 2u);
    EXPECT_EQ (services.requestCount (contentRoute), 2u);
    const auto record = services.assistant().dataset (uploadModel().getDatasetId().toStdString());
    ASSERT_TRUE (record.has_value());
    EXPECT_TRUE (record->uploadedContent.has_value());
}

TEST_F (DatasetRoadTest, aSecondStartWhileUploadingChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE (generate());
    // Holding the reply to the create request keeps the upload in flight for as long as the test
    // needs, so both further starts surely fall within it.
    services.scriptServiceReply (createRoute, [] (oqfake::Reply r) { return r.withHold(); });

    builder().nextStep();
    ASSERT_TRUE (pumpUntil ([this] { return services.heldReplies() == 1; }, 20000));
    uploadModel().startUpload ("Other", "", builder().getGenerateModel().getExamples());
    uploadModel().upload();
    services.releaseHeldReplies();
    ASSERT_TRUE (awaitOutcome());

    EXPECT_EQ (services.requestCount (createRoute), 1u);
    EXPECT_EQ (services.assistant().dataset (uploadModel().getDatasetId().toStdString())->name, "Road pads");
}

TEST_F (DatasetRoadTest, anUploadWithoutNameOrExamplesSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE (generate());
    DatasetRecorder recorder;
    uploadModel().addListener (&recorder);

    uploadModel().startUpload ("", "d", builder().getGenerateModel().getExamples());
    uploadModel().startUpload ("name", "d", {});
    // Neither start above was accepted, so there is nothing for upload() to send again.
    uploadModel().upload();

    EXPECT_EQ (recorder.take(), "");
    EXPECT_FALSE (uploadModel().isUploading());
    // Lets posted work run first; otherwise a request still waiting in the queue would escape the
    // count.
    ASSERT_TRUE (pumpPosted());
    EXPECT_EQ (services.requestCount (createRoute), 0u);
    uploadModel().removeListener (&recorder);
}

TEST_F (DatasetRoadTest, theLateOutcomeOfAnUploadLeftByExitIsStillWrittenUntilTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE (generate());
    services.scriptServiceReply (createRoute, [] (oqfake::Reply r) { return r.withHold(); });

    builder().nextStep();
    ASSERT_TRUE (pumpUntil ([this] { return services.heldReplies() == 1; }, 20000));
    builder().cancel();
    EXPECT_FALSE (uploadModel().canProceed());

    services.releaseHeldReplies();
    // No newer upload has started since the exit, so the old outcome still counts as current and
    // its id is written.
    ASSERT_TRUE (awaitOutcome());
    EXPECT_NE (uploadModel().getDatasetId(), "");

    ASSERT_NO_FATAL_FAILURE (generate ("Second"));
    builder().nextStep();
    // Checked without pumping: the start itself clears the old id, before any reply can arrive.
    EXPECT_EQ (uploadModel().getDatasetId(), "") << "the next upload clears it";
    ASSERT_TRUE (awaitOutcome());
    EXPECT_EQ (services.assistant().dataset (uploadModel().getDatasetId().toStdString())->name, "Second");
}

TEST_F (DatasetRoadTest, aServerReleasedWhileItsUploadIsInFlightIsNotReachedByTheOutcome)
{
    ASSERT_NO_FATAL_FAILURE (generate());
    services.scriptServiceReply (createRoute, [] (oqfake::Reply r) { return r.withHold(); });

    builder().nextStep();
    ASSERT_TRUE (pumpUntil ([this] { return services.heldReplies() == 1; }, 20000));
    // std::exchange leaves handle null, so the released server cannot be reached through it again.
    // From here on the test may use services, but not server() or the models.
    oq::ReleaseAssistantServer (std::exchange (handle, nullptr));
    services.releaseHeldReplies();

    // The upload carries on without its server: the released reply is followed by the content
    // request, and the test waits until no request is open.
    ASSERT_TRUE (pumpUntil ([this] { return services.requestCount (contentRoute) == 1; }, 20000));
    EXPECT_TRUE (services.waitUntil ([this] { return services.concurrentRequests() == 0; }, 20s));
}

TEST_F (DatasetRoadTest, aRecordWithoutAnIdEndsAsAFailureRatherThanWaitingForever)
{
    ASSERT_NO_FATAL_FAILURE (generate());
    services.scriptServiceReply (createRoute, [] (oqfake::Reply r) { return r.withoutMember ("id"); });

    builder().nextStep();
    ASSERT_TRUE (awaitOutcome());

    EXPECT_EQ (uploadModel().getDatasetId(), "");
    // The content request is still sent; the missing id becomes an error when the outcome is
    // written.
    EXPECT_EQ (uploadModel().getError(), oq::DatasetUploadModel::missingDatasetIdError);
    EXPECT_EQ (services.requestCount (contentRoute), 1u);
}

TEST_F (DatasetRoadTest, theOutcomeOfAnUploadLeftForANewerOneIsDropped)
{
    ASSERT_NO_FATAL_FAILURE (generate ("First"));
    // Only the first content request is held. The second upload can therefore finish while the
    // first is still waiting for its reply.
    services.scriptServiceReply (contentRoute, [] (oqfake::Reply r) { return r.withHold(); });
    builder().nextStep();
    ASSERT_TRUE (pumpUntil ([this] { return services.heldReplies() == 1; }, 20000));

    builder().cancel();
    ASSERT_NO_FATAL_FAILURE (generate ("Second"));
    builder().nextStep();
    ASSERT_TRUE (awaitOutcome());
    const auto secondId = uploadModel().getDatasetId();
    ASSERT_EQ (services.assistant().dataset (secondId.toStdString())->name, "Second");

    // Empties the queue first, so that the message awaited below is the late outcome of the first
    // upload and not a leftover of the second. pumpPosted then delivers it, and only after that do
    // the checks mean anything.
    dispatchPendingMessages();
    services.releaseHeldReplies();
    ASSERT_TRUE (waitUntilMessageQueued());
    ASSERT_TRUE (pumpPosted());

    EXPECT_EQ (uploadModel().getDatasetId(), secondId);
    EXPECT_EQ (uploadModel().getError(), "");
}

/** How the signed-in dataset user can turn into one who may not build datasets. */
struct AccountChange
{
    // Also becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* what;
    std::function<void (oq::OqApi& api, oqfake::FakeServices& services)> make;
};

// GoogleTest finds this by argument type and prints the name with a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo (const AccountChange& change, std::ostream* out)
{
    *out << change.what;
}

class DatasetAccountChangeTest : public DatasetRoadTest,
                                 public testing::WithParamInterface<AccountChange>
{
};

TEST_P (DatasetAccountChangeTest, theWizardIsLeftAndTheUploadInFlightIsDropped)
{
    // The account must have been a dataset user once, or the wait for the opposite below could
    // succeed before anything had changed.
    ASSERT_TRUE (pumpUntil ([this] { return server().isDatasetUser(); }));
    ASSERT_NO_FATAL_FAILURE (generate());
    server().setViewMode (oq::ViewMode::datasets);
    services.scriptServiceReply (createRoute, [] (oqfake::Reply r) { return r.withHold(); });
    builder().nextStep();
    ASSERT_TRUE (pumpUntil ([this] { return services.heldReplies() == 1; }, 20000));

    GetParam().make (*api, services);
    ASSERT_TRUE (pumpUntil ([this] { return ! server().isDatasetUser() && server().getViewMode() == oq::ViewMode::chat; }));
    EXPECT_EQ (builder().getStep(), 0);

    services.releaseHeldReplies();
    // The upload runs to its end at the services even though the wizard was left. Its outcome is
    // then delivered by pumpPosted, so the checks below show that it was dropped and not merely
    // late.
    ASSERT_TRUE (pumpUntil ([this] { return services.requestCount (contentRoute) == 1 && services.concurrentRequests() == 0; }, 20000));
    ASSERT_TRUE (pumpPosted());

    EXPECT_FALSE (uploadModel().isUploading());
    EXPECT_EQ (uploadModel().getDatasetId(), "") << "the outcome reached the next user's wizard";
    EXPECT_EQ (uploadModel().getError(), "");
    EXPECT_EQ (builder().getStep(), 0);
}

INSTANTIATE_TEST_SUITE_P (
    Changes, DatasetAccountChangeTest,
    testing::Values (AccountChange { "signOut", [] (oq::OqApi& api, oqfake::FakeServices&) { api.getAuth()->signOut (false); } },
                     AccountChange { "anotherAccountSignedInByAnotherInstance", [] (oq::OqApi& api, oqfake::FakeServices& services)
                     {
                         // Writes another account's tokens to the session file, as a second
                         // instance would, and then runs the poll by hand instead of waiting for
                         // its timer. The cast reaches timerCallback through juce::Timer, where it
                         // is public.
                         const auto tokens = services.issueTokens ("bob");
                         ASSERT_TRUE (oq::getSettingsFolder().getChildFile (".road.session").replaceWithText (juce::String (tokens.toJson().dump())));
                         static_cast<juce::Timer&> (*api.getAuth()).timerCallback(); // the session-file poll
                     } }),
    [] (const testing::TestParamInfo<AccountChange>& change) { return std::string (change.param.what); });

} // namespace
