// The road of a prompt against the loopback fake services, signed in.

#include "assistant/RoadFixture.h"

#include <algorithm>
#include <string>
#include <vector>

using oqtest::json;

namespace
{
    const auto createRoute = oqfake::Route::post ("products/p1/conversations");
    const auto roundsRoute = oqfake::Route::post ("conversations/*/rounds");

    // A server whose current conversation is on the service, with one answered prompt.
    class AnsweredPromptTest : public oqtest::RoadFixture
    {
    protected:
        // Leaves one post of rounds behind, the one for start, so a test's own first post is the
        // second request on roundsRoute.
        void SetUp() override
        {
            RoadFixture::SetUp();
            ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr; }));
            server().post ("start");
            // The service conversation is not a new object: the local one that took the prompt
            // stops being local once its creation is answered, so this pointer stays good.
            conversation = server().getCurrentConversation();
            ASSERT_TRUE (settled());
            ASSERT_FALSE (conversation->isLocal());
        }

        void TearDown() override
        {
            // Lets go of the conversation before the base class releases the server and waits for
            // the GUI to shut down.
            conversation.reset();
            RoadFixture::TearDown();
        }

        // Both conditions are needed, as the server may be idle while a placeholder is left. After
        // a failed post the placeholder keeps isGenerating() true, so this would run into its 20
        // seconds; tests of a failure wait for isBusy() alone.
        bool settled()
        {
            return oqtest::pumpUntil ([&] { return ! server().isBusy() && ! conversation->isGenerating(); }, 20000);
        }

        /** The host reports the user's turn of a control; the server takes it at its next
            poll into a pending user-modifications round. */
        void turnKnob (const char* name)
        {
            server().parameterChanged (name);
            // Looks for a user round that contains the name, since a prompt's placeholder may be
            // pending too and the round may list other names. A failed assertion leaves only this
            // helper, not the test.
            ASSERT_TRUE (oqtest::pumpUntil ([&]
            {
                for (const auto& round : conversation->getPendingRounds())
                    if (round->getRole() == oq::ClientRound::Role::user && round->getDescription().contains (name))
                        return true;

                return false;
            }));
        }

        /** The prompts of the placeholders each post of rounds carried, in order. */
        std::vector<std::string> postedPrompts() const
        {
            // User-modifications rounds are passed over, as they carry no prompt. A post answered
            // with an error is counted as well, because the fake records requests as they arrive.
            std::vector<std::string> prompts;

            for (const auto& post : services.requests (roundsRoute))
            {
                const auto rounds = json (post.body)["rounds"];

                for (int i = 0; i < rounds.size(); ++i)
                    if (rounds[i]["role"].toString() == "assistant")
                        prompts.push_back (rounds[i]["prompt"].toString().toStdString());
            }

            return prompts;
        }

        std::shared_ptr<oq::ClientConversation> conversation;
    };
} // namespace

using PromptRoadTest = oqtest::RoadFixture;

// Being signed in is enough to start the three requests; the test asks for nothing itself.
TEST_F (PromptRoadTest, aSignedInServerFetchesTheUserTheModelsAndTheFirstPage)
{
    // The request count shows only that the requests arrived. The user is set once the reply to
    // GET /me is in, and isDatasetUser() below depends on it.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr && services.requestCount() >= 3; }));

    // Six workers send them, so they may arrive in any order.
    auto seen = targets();
    std::sort (seen.begin(), seen.end());
    // Comparing the whole list also shows that nothing else was requested.
    EXPECT_EQ (seen, (std::vector<std::string> { "GET /me",
                                                 "GET /models?productId=p1",
                                                 "GET /products/p1/conversations?digest=" + server().getSchemaHash().toStdString() + "&count=20" }));
    EXPECT_TRUE (server().isDatasetUser());
}

// Follows one prompt along its whole way: a placeholder in the local conversation, the creation on
// the service, the post of the rounds, the settings handed to the host, and a PATCH that brings
// the description.
TEST_F (PromptRoadTest, theFirstPromptCreatesTheConversationPostsItAndAppliesTheAnswer)
{
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr; }));

    server().post ("make it brighter");
    const auto conversation = server().getCurrentConversation();
    // Nothing has been pumped since post(), so the placeholder has to be made within that call.
    EXPECT_TRUE (conversation->isGenerating()) << "the placeholder shows while the conversation is created";

    // An idle server alone would not show success, as it is idle after a failure too. The head
    // must have become the assistant's round.
    ASSERT_TRUE (oqtest::pumpUntil ([&]
    {
        const auto head = conversation->getHeadRound();
        return ! server().isBusy() && head != nullptr && head->getRole() == oq::ClientRound::Role::assistant;
    }, 20000));

    EXPECT_FALSE (conversation->isLocal());
    EXPECT_TRUE (conversation->getPendingRounds().empty());
    EXPECT_TRUE (conversation->getError().isEmpty()) << conversation->getError();
    const auto head = conversation->getHeadRound();
    EXPECT_FALSE (head->getDescription().isEmpty()) << "the description was asked for";
    EXPECT_FALSE (head->getModelNames().worker.isEmpty());

    const auto creates = services.requests (oqfake::Route::post ("products/p1/conversations"));
    ASSERT_EQ (creates.size(), 1u);
    const auto createBody = json (creates[0].body);
    // The host reports 0.6 while the defaults say 0.5, so the body shows which of the two was
    // sent.
    EXPECT_TRUE (oqtest::sameJson (createBody["settings"], json (R"({"gain": 0.6})"))) << "the host's settings at the post";
    EXPECT_EQ (createBody["welcomeMessage"].toString(), oq::OqAssistantServer::newSoundGreeting);
    EXPECT_EQ (createBody["schemaHash"].toString(), server().getSchemaHash());
    // One prompt costs one post of rounds and one PATCH for its description; a repeated request
    // would show here.
    EXPECT_EQ (services.requestCount (oqfake::Route::post ("conversations/*/rounds")), 1u);
    EXPECT_EQ (services.requestCount (oqfake::Route::patch ("rounds/*")), 1u);

    // The host got the defaults at the start, the service's system round, then the answer.
    const auto applied = host.callsOf ("applySettings");
    ASSERT_EQ (applied.size(), 3u);
    EXPECT_TRUE (applied[0].isReset);
    EXPECT_FALSE (applied[1].isReset);
    EXPECT_FALSE (applied[2].isReset);
    // Compared as JSON, since the host gets text whose spacing or member order need not match.
    EXPECT_TRUE (oqtest::sameJson (json (applied[2].text), head->getSettings()));
}

// When the creation fails the conversation stays local and keeps its placeholder, which is what
// the retry works from.
TEST_F (PromptRoadTest, aFailedCreationKeepsThePlaceholderAndARetryCreatesAgain)
{
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr; }));
    // The scripted reply serves one request. The retry's creation then gets the fake's usual
    // answer.
    services.script (oqfake::Route::post ("products/p1/conversations"), oqfake::Reply::raw (500, R"({"message": "down"})"));

    server().post ("warmer");
    const auto conversation = server().getCurrentConversation();
    // Waits for isBusy() alone, because isGenerating() stays true after the failure.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy(); }));

    EXPECT_FALSE (conversation->getError().isEmpty());
    EXPECT_TRUE (conversation->isGenerating());
    EXPECT_TRUE (conversation->isLocal());

    server().redoLastPrompt (conversation);
    // Read without pumping: the redo clears the old error itself, before any reply arrives.
    EXPECT_TRUE (conversation->getError().isEmpty());
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy() && ! conversation->isLocal() && ! conversation->isGenerating(); }, 20000));
    // The failed creation and the retry.
    EXPECT_EQ (services.requestCount (oqfake::Route::post ("products/p1/conversations")), 2u);
}

// A failed post must lose nothing: the user's modifications and the prompt stay pending together
// and go out again in the same order.
TEST_F (PromptRoadTest, aFailedPostKeepsThePendingRoundsAndARedoPostsThemAgain)
{
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr; }));
    server().post ("make it brighter");
    const auto conversation = server().getCurrentConversation();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy() && ! conversation->isLocal() && ! conversation->isGenerating(); }, 20000));

    // Kept for comparison, as a failed post must not add ids to the rounds the service has
    // confirmed.
    const auto roundIds = conversation->getRoundIds();
    server().parameterChanged ("gain");
    // The name must be in a pending round before the prompt is posted, so that both travel in one
    // request.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return conversation->getPendingRounds().size() == 1; }));

    services.script (oqfake::Route::post ("conversations/*/rounds"), oqfake::Reply::raw (500, R"({"message": "rounds are down"})"));
    server().post ("warmer");
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy(); }));

    EXPECT_TRUE (conversation->getError().contains ("rounds are down")) << conversation->getError();
    EXPECT_EQ (conversation->getRoundIds(), roundIds);
    const auto& pending = conversation->getPendingRounds();
    // The modification comes before the prompt, so the service reads what the user changed before
    // it reads what is asked.
    ASSERT_EQ (pending.size(), 2u);
    EXPECT_EQ (pending[0]->getRole(), oq::ClientRound::Role::user);
    EXPECT_EQ (pending[1]->getPrompt(), "warmer");
    EXPECT_TRUE (conversation->getHeadRound() != nullptr) << "the head still names a round";

    server().redoLastPrompt (conversation);
    EXPECT_TRUE (conversation->getError().isEmpty());
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy() && ! conversation->isGenerating(); }, 20000));

    EXPECT_TRUE (conversation->getError().isEmpty()) << conversation->getError();
    EXPECT_TRUE (conversation->getPendingRounds().empty());
    ASSERT_EQ (conversation->getHeadRound()->getRole(), oq::ClientRound::Role::assistant);
    EXPECT_EQ (conversation->getHeadRound()->getPrompt(), "warmer");

    const auto posts = services.requests (oqfake::Route::post ("conversations/*/rounds"));
    // The first prompt, the failed post and the redo.
    ASSERT_EQ (posts.size(), 3u);

    // The failed post and its redo must carry the same two rounds, so the redo neither drops the
    // modification nor sends the prompt twice.
    for (const auto* post : { &posts[1], &posts[2] })
    {
        const auto rounds = json (post->body)["rounds"];
        ASSERT_EQ (rounds.size(), 2) << post->body;
        EXPECT_EQ (rounds[0]["role"].toString(), "user");
        EXPECT_EQ (rounds[1]["prompt"].toString(), "warmer");
    }
}

// The description is a request of its own after the answer, so its failure belongs to the round
// and not to the conversation. The answer is kept and the host still gets its settings.
TEST_F (PromptRoadTest, aFailedDescriptionLeavesTheRoundsAndItsErrorAndAskingAgainWorks)
{
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr; }));
    services.script (oqfake::Route::patch ("rounds/*"), oqfake::Reply::raw (500, R"({"message": "no words today"})"));

    server().post ("make it brighter");
    const auto conversation = server().getCurrentConversation();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy() && ! conversation->isLocal() && ! conversation->isGenerating(); }, 20000));

    const auto head = conversation->getHeadRound();
    ASSERT_EQ (head->getRole(), oq::ClientRound::Role::assistant);
    EXPECT_TRUE (head->getError().contains ("no words today")) << head->getError();
    // The failed request must clear the pending state, or the round would look as if its text were
    // still on the way.
    EXPECT_FALSE (head->isDescriptionPending());
    EXPECT_TRUE (conversation->getError().isEmpty()) << "the post itself went through";
    EXPECT_TRUE (conversation->getPendingRounds().empty());
    EXPECT_EQ (conversation->getRoundIds().back(), head->getId());
    ASSERT_FALSE (host.callsOf ("applySettings").empty());
    EXPECT_TRUE (oqtest::sameJson (json (host.callsOf ("applySettings").back().text), head->getSettings()));

    // Asks for the description alone. The rounds are not posted again, and the second PATCH
    // counted below is this one.
    head->generateDescription (server().getVerbosity(), server().getDescriptionModelId());
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy() && ! head->isDescriptionPending(); }, 20000));

    EXPECT_TRUE (head->getError().isEmpty()) << head->getError();
    EXPECT_FALSE (head->getDescription().isEmpty());
    EXPECT_EQ (services.requestCount (oqfake::Route::patch ("rounds/*")), 2u);
}

// Each pass holds back the service's answer, so the knob turn and the extra prompt are certain to
// fall while the prompt is being answered.
TEST_F (AnsweredPromptTest, knobTurnsWhileAPromptIsAnsweredKeepItGeneratingAndTheNewestPromptEndsOnTop)
{
    for (const auto* prompt : { "first", "second", "third" })
    {
        SCOPED_TRACE (prompt);
        services.scriptServiceReply (roundsRoute, [] (oqfake::Reply r) { return r.withHold(); });
        server().post (prompt);
        // A held reply means the request has arrived, so the knob turn below cannot have been part
        // of it.
        ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.heldReplies() == 1; }));

        turnKnob ("gain");
        EXPECT_TRUE (conversation->isGenerating()) << "a knob turn does not end the prompt's generation";
        // The user round is put in before the placeholder and not after it, though it was made
        // later.
        EXPECT_EQ (conversation->getPendingRounds().back()->getRole(), oq::ClientRound::Role::assistant)
            << "the placeholder stays last";

        // Refused because a prompt is still being answered. It is not queued either: it is missing
        // from the posted prompts at the end.
        server().post ("too soon");
        services.releaseHeldReplies();
        ASSERT_TRUE (settled());
        // Neither the answered prompt nor the knob turn made meanwhile may stay pending, so the
        // next pass starts empty.
        EXPECT_TRUE (conversation->getPendingRounds().empty());
    }

    EXPECT_EQ (postedPrompts(), (std::vector<std::string> { "start", "first", "second", "third" }))
        << "each prompt went out once, and none while another was answered";

    const auto head = conversation->getHeadRound();
    ASSERT_EQ (head->getRole(), oq::ClientRound::Role::assistant);
    EXPECT_EQ (head->getPrompt(), "third");
    // The head and the last known round must agree, or the conversation would show one answer and
    // continue from another.
    EXPECT_EQ (conversation->getRoundIds().back(), head->getId());
    ASSERT_FALSE (host.callsOf ("applySettings").empty());
    EXPECT_TRUE (oqtest::sameJson (json (host.callsOf ("applySettings").back().text), head->getSettings()))
        << "the plug-in ends on the newest prompt's answer";
}

// The knob is turned after the prompt has failed, yet the redo has to send that modification along
// and ahead of the prompt.
TEST_F (AnsweredPromptTest, aRedoAfterAFailedPostAndAKnobTurnPostsThePendingRoundsAgain)
{
    services.script (roundsRoute, oqfake::Reply::raw (500, R"({"message": "rounds are down"})"));
    server().post ("warmer");
    // Not settled(), since the placeholder of the failed prompt keeps the conversation generating.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy(); }));
    ASSERT_TRUE (conversation->getError().contains ("rounds are down")) << conversation->getError();

    turnKnob ("gain");
    EXPECT_FALSE (conversation->getError().isEmpty()) << "the failure still shows";
    EXPECT_TRUE (conversation->isGenerating());
    server().post ("other");
    // The two posts are start and the failed warmer; the prompt other was refused and sent no
    // request.
    EXPECT_EQ (services.requestCount (roundsRoute), 2u) << "nothing is posted over a failed prompt";

    server().redoLastPrompt (conversation);
    EXPECT_TRUE (conversation->getError().isEmpty());
    ASSERT_TRUE (settled());

    EXPECT_TRUE (conversation->getError().isEmpty()) << conversation->getError();
    EXPECT_TRUE (conversation->getPendingRounds().empty());
    const auto posts = services.requests (roundsRoute);
    ASSERT_EQ (posts.size(), 3u);
    // The third post is the redo. It holds the gain round, made after the failure, in first place
    // and the failed prompt in second.
    const auto rounds = json (posts[2].body)["rounds"];
    ASSERT_EQ (rounds.size(), 2) << posts[2].body;
    EXPECT_EQ (rounds[0]["role"].toString(), "user");
    EXPECT_TRUE (rounds[0]["description"].toString().contains ("gain"));
    EXPECT_EQ (rounds[1]["role"].toString(), "assistant");
    EXPECT_EQ (rounds[1]["prompt"].toString(), "warmer");

    const auto head = conversation->getHeadRound();
    ASSERT_EQ (head->getRole(), oq::ClientRound::Role::assistant);
    EXPECT_EQ (head->getPrompt(), "warmer");
}

// The reply belongs to an account that is no longer signed in, so it must not create, post or
// apply anything for the new one.
TEST_F (PromptRoadTest, aCreationAnsweredAfterAnAccountSwitchIsDropped)
{
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server().getUser() != nullptr; }));
    services.scriptServiceReply (createRoute, [] (oqfake::Reply r) { return r.withHold(); });
    server().post ("brighter");
    // This reference keeps the conversation alive after the server has let go of it, so it can
    // still be examined at the end.
    const auto created = server().getCurrentConversation();
    // The creation has reached the service but its answer is held back, so the switch falls
    // between the two.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.heldReplies() == 1; }));

    signInAs ("another-user");
    const auto& listed = server().getConversations();
    EXPECT_NE (server().getCurrentConversation(), created) << "the new account starts with a conversation of its own";
    EXPECT_EQ (std::find (listed.begin(), listed.end(), created), listed.end());
    // Counted after the switch, which may itself hand settings to the host. From here on the late
    // reply must add no call.
    const auto applied = host.callsOf ("applySettings").size();

    services.releaseHeldReplies();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server().isBusy(); }, 20000));

    EXPECT_TRUE (created->isLocal()) << "the reply made nothing of the earlier account's";
    EXPECT_EQ (services.requestCount (roundsRoute), 0u) << "its prompt was not posted";
    EXPECT_EQ (host.callsOf ("applySettings").size(), applied);

    // No conversation of the new account may have turned into a service one or taken over round
    // ids from the late reply.
    for (const auto& conversation : server().getConversations())
        EXPECT_TRUE (conversation->isLocal() && conversation->getRoundIds().empty()) << conversation->getId();
}
