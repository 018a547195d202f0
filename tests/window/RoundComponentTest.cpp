// The rounds of a conversation and their buttons, against an in-process server signed in
// to the loopback fake services.

#include "window/ChatFixture.h"

#include "platform/Typefaces.h"
#include "service/ServiceRecords.h"
#include "support/ClipboardLock.h"
#include "window/PageTooltipWindow.h"

using oqfake::Reply;
using oqfake::Route;
using Role = oq::ClientRound::Role;
using DescriptionComponent = oq::RoundComponent::DescriptionComponent;

namespace
{

// Drives the chat page as a user would and reads the result from the round components. A change to
// the rounds can rebuild the column and delete its components, so a reference to a component, its
// description or a button is good until the next such change. The tests therefore look rounds up
// again after a click, or keep the round object instead of its component.
class RoundComponentTest : public oqtest::ChatFixture
{
protected:
    /** Posts prompt through the page and waits for the answer and its description. */
    void postAndSettle (const juce::String& prompt)
    {
        // Keys go straight to the editor, so the page needs neither a native window nor the focus.
        // The emptied editor shows that the prompt was taken; the description arrives after the
        // answer itself and needs a wait of its own. A failed ASSERT here leaves this helper, not
        // the test that called it.
        type (prompt);
        page->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (oqtest::pumpUntil ([&] { return page->getEditor().isEmpty(); }));
        ASSERT_TRUE (settled());
        ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server->isBusy() && ! rounds().back()->getRound()->isDescriptionPending(); }));
    }

    // Returns the first match from the top of the column, so with several rounds of one role it is
    // the oldest.
    oq::RoundComponent& roundWithRole (Role role) const
    {
        for (auto& round : rounds())
            if (round->getRound()->getRole() == role)
                return *round;

        // A fatal assertion can't be used in a function that returns a value, so the failure is
        // recorded and some round is returned. That takes at least one round in the column.
        ADD_FAILURE() << "no round with role " << (int) role;
        return *rounds().front();
    }

    /** Clicks a button and lets the click arrive. */
    static void click (juce::Button& button)
    {
        // triggerClick only posts a message, so the handler runs once the queue is pumped. The
        // handler may delete the button, which isn't touched after this line.
        button.triggerClick();
        ASSERT_TRUE (oqtest::pumpPosted());
    }
};

// The expected state of a description's eight controls. The tests fill it by position, so the
// order of the fields is part of every expectation.
struct Visibility
{
    // Two names need care: redo stands for the retryButton in the button row, retry for the
    // retryTextButton shown with an error.
    bool listen, continueFromHere, redo, remove, error, retry, cancel, spinner;
};

// Non-fatal checks, so one run reports all the controls that are wrong; what tells the cases apart
// in the output.
void expectVisibility (DescriptionComponent& d, const Visibility& expected, const char* what)
{
    SCOPED_TRACE (what);
    EXPECT_EQ (d.listenButton.isVisible(), expected.listen);
    EXPECT_EQ (d.continueButton.isVisible(), expected.continueFromHere);
    EXPECT_EQ (d.retryButton.isVisible(), expected.redo);
    EXPECT_EQ (d.deleteButton.isVisible(), expected.remove);
    EXPECT_EQ (d.errorIcon.isVisible(), expected.error);
    EXPECT_EQ (d.retryTextButton.isVisible(), expected.retry);
    EXPECT_EQ (d.cancelButton.isVisible(), expected.cancel);
    EXPECT_EQ (d.spinner.isVisible(), expected.spinner);
}

TEST_F (RoundComponentTest, anAnsweredConversationShowsItsRoundsWithTheirButtons)
{
    makeChat();
    postAndSettle ("make it brighter");

    const auto conversation = server->getCurrentConversation();
    auto& system = roundWithRole (Role::system);
    auto& answer = roundWithRole (Role::assistant);

    // A system round may come without a prompt, and then shows none.
    EXPECT_EQ (system.getPrompt().isVisible(), system.getRound()->getPrompt().isNotEmpty());
    // Just the listen button: a system round can be applied, but not redone, continued or deleted.
    expectVisibility (system.getDescription(), { true, false, false, false, false, false, false, false }, "system round");
    // Listen, continue and redo. Delete stays hidden because this round came from the service.
    expectVisibility (answer.getDescription(), { true, true, true, false, false, false, false, false }, "last service round");
    EXPECT_TRUE (answer.getDescription().listenButton.getToggleState()) << "the head";
    EXPECT_FALSE (system.getDescription().listenButton.getToggleState());

    // The column: 20 px on top, rounds 8 px apart, 12 px below the last.
    auto& view = conversationView();
    const auto& all = rounds();
    EXPECT_EQ (all.front()->getY(), 20);
    EXPECT_EQ (all.front()->getX(), 6);
    // 6 px are left free on either side, 12 in all.
    EXPECT_EQ (all.front()->getWidth(), view.getWidth() - 12);

    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ (all[i]->getY(), all[i - 1]->getBottom() + 8);

    // The 8 px that follow each round and the 12 at the bottom together make 20.
    EXPECT_EQ (view.getContent().getHeight(), all.back()->getBottom() + 20);
    EXPECT_EQ (answer.getHeight(), answer.getPrompt().getHeight() + answer.getDescription().getHeight());

    // The button row under the text, slots from the right.
    auto& d = answer.getDescription();
    const auto rowY = d.modelInfo.getY();
    EXPECT_EQ (d.continueButton.getY(), rowY);
    EXPECT_EQ (d.retryButton.getY(), rowY);
    // The listen button is 34 wide in a 30 px slot and starts 6 px into it. In a description 400
    // wide that gives x = 400 - 16 - 30 + 6 = 360 and a right edge of 394.
    EXPECT_EQ (d.listenButton.getRight(), d.getWidth() - 16 + 6 - 30 + 34);
    // The buttons are wider than their slots, so neighbours may overlap slightly; 8 px is the
    // allowance.
    EXPECT_LT (d.retryButton.getRight(), d.listenButton.getX() + 8);
    EXPECT_EQ (d.modelInfo.getX(), 8);
    EXPECT_LE (d.modelInfo.getRight(), d.retryButton.getX());
    // 16 px for the model line and 6 below it.
    EXPECT_EQ (d.getHeight(), rowY + 16 + 6);

    oqtest::saveScreenshot (oqtest::snapshot (*page), "chat-rounds");

    // A short page scrolls to the head round, as far as the content allows.
    page->setSize (498, 160);
    const auto viewHeight = view.getViewport().getHeight();
    // Without content taller than the viewport there would be nothing to scroll, and the next
    // check would say nothing.
    ASSERT_LT (viewHeight, view.getContent().getHeight());
    // The head's top edge is the aim, but a viewport can't scroll past its content. With content
    // 300 high, a view of 100 and the answer at 250, the position would be 200.
    EXPECT_EQ (view.getViewport().getViewPositionY(),
               juce::jmin (answer.getY(), view.getContent().getHeight() - viewHeight));
}

TEST_F (RoundComponentTest, theRoundButtonsActOnTheServer)
{
    makeChat();
    postAndSettle ("make it brighter");
    const auto conversation = server->getCurrentConversation();

    // Apply: the head moves to the system round and the host gets its settings.
    const auto appliedBefore = client.callsOf ("applySettings").size();
    // Taken as the round, not its component, since it is still needed after the click.
    const auto systemRound = roundWithRole (Role::system).getRound();
    click (roundWithRole (Role::system).getDescription().listenButton);
    // Settings were already applied when the answer came, so the wait is for one more call than
    // before, not for a first one.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return client.callsOf ("applySettings").size() > appliedBefore; }));
    EXPECT_EQ (conversation->getHeadRoundId(), systemRound->getId());
    // Compared as parsed JSON, so formatting doesn't matter.
    EXPECT_TRUE (oqtest::sameJson (oqtest::json (client.callsOf ("applySettings").back().text), systemRound->getSettings()));
    EXPECT_TRUE (roundWithRole (Role::system).getDescription().listenButton.getToggleState());
    EXPECT_FALSE (roundWithRole (Role::assistant).getDescription().listenButton.getToggleState());

    // Redo: the last prompt goes to the service again.
    const auto postsBefore = services.requestCount (Route::post ("conversations/*/rounds"));
    // The head is on the system round by now, yet redo is still offered by the answer, the last
    // round.
    click (roundWithRole (Role::assistant).getDescription().retryButton);
    ASSERT_TRUE (settled());
    // One more request and the same conversation object: redo carries on in place instead of
    // starting a new conversation.
    EXPECT_EQ (services.requestCount (Route::post ("conversations/*/rounds")), postsBefore + 1);
    EXPECT_EQ (server->getCurrentConversation(), conversation);

    // Continue from here: a local copy up to that round becomes the current conversation.
    const auto answerId = roundWithRole (Role::assistant).getRound()->getId();
    click (roundWithRole (Role::assistant).getDescription().continueButton);
    // The click returns before the copy is in place, so the switch is waited for.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return server->getCurrentConversation() != conversation; }));
    const auto copy = server->getCurrentConversation();
    EXPECT_TRUE (copy->isLocal());
    // The copy ends with the round whose button was clicked.
    EXPECT_EQ (copy->getRoundIds().back(), answerId);
    EXPECT_EQ (conversationView().getConversation(), copy) << "the page shows the copy";
}

TEST_F (RoundComponentTest, aLocalUserModificationsRoundCanBeDeletedWhileNothingIsGenerated)
{
    makeChat();
    postAndSettle ("make it brighter");
    const auto conversation = server->getCurrentConversation();

    // A parameter change that comes from outside the chat becomes a pending round with the user's
    // role, kept beside the stored ones.
    server->parameterChanged ("gain");
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return conversation->getPendingRounds().size() == 1; }));

    auto& modifications = *rounds().back();
    ASSERT_EQ (modifications.getRound()->getRole(), Role::user);
    auto& d = modifications.getDescription();
    // Listen and delete: this round can be applied or dropped, while continue and redo are for
    // answers.
    expectVisibility (d, { true, false, false, true, false, false, false, false }, "user modifications");
    EXPECT_TRUE (d.getMarkup().contains ("gain")) << d.getMarkup();
    // Even with delete present, listen keeps the rightmost slot, at the same x as in an answer.
    EXPECT_EQ (d.listenButton.getX() - 6, d.getWidth() - 16 - 30) << "the listen slot comes first";

    auto& answer = roundWithRole (Role::assistant).getDescription();
    EXPECT_FALSE (answer.retryButton.isVisible()) << "redo only on the last round";

    const auto before = rounds().size();
    // After this click the modifications round and its description are gone, so the checks below
    // use neither.
    click (d.deleteButton);
    EXPECT_TRUE (conversation->getPendingRounds().empty());
    EXPECT_EQ (rounds().size(), before - 1);
    // The answer is the last round again, which brings its redo button back.
    EXPECT_TRUE (roundWithRole (Role::assistant).getDescription().retryButton.isVisible());
}

TEST_F (RoundComponentTest, aFailedPostShowsSettingsGenerationFailedWithRetryAndCancel)
{
    makeChat();
    // The scripted failure serves one request. The retry at the end of this test gets the fake's
    // usual answer.
    services.script (Route::post ("products/p1/conversations"), Reply::raw (500, R"({"message": "down"})"));
    type ("warmer");
    page->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    const auto conversation = server->getCurrentConversation();
    // Both conditions are needed: the error has to have arrived and the server has to be done with
    // the request.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server->isBusy() && conversation->getError().isNotEmpty(); }));

    auto& failed = *rounds().back();
    auto& d = failed.getDescription();
    ASSERT_EQ (failed.getRound()->getRole(), Role::assistant);
    EXPECT_EQ (d.getStatusText(), "settings generation failed");
    EXPECT_EQ (d.getTextAlpha(), 0.5f);
    EXPECT_FALSE (d.isProgressTimerRunning());
    // Error icon, retry and cancel. With no settings there is nothing to listen to, continue from
    // or redo.
    expectVisibility (d, { false, false, false, false, true, true, true, false }, "failed generating round");
    EXPECT_EQ (d.errorIcon.getTooltip(), conversation->getError());

    // RETRY and CANCEL side by side under the text, the error icon beside it.
    EXPECT_EQ (d.retryTextButton.getY(), d.cancelButton.getY());
    EXPECT_LT (d.cancelButton.getRight(), d.retryTextButton.getX());
    EXPECT_GT (d.retryTextButton.getY(), d.errorIcon.getBottom());
    EXPECT_EQ (d.cancelButton.getWidth(), 100);
    EXPECT_EQ (d.cancelButton.getHeight(), 20);
    EXPECT_EQ (d.getHeight(), d.retryTextButton.getBottom() + 16 + 6) << "36 for the buttons, 8 more, then 6";

    // The editor is hidden through its alpha, so it stays in the page with its place.
    EXPECT_EQ (page->getEditor().getAlpha(), 0.0f) << "no input while the error shows";
    EXPECT_FALSE (page->getPostButton().isEnabled());
    oqtest::saveScreenshot (oqtest::snapshot (*page), "chat-failed-round");

    click (d.retryTextButton); // the click rebuilds the column, deleting the button
    ASSERT_TRUE (settled());
    // The failed request and its retry; both create the conversation, because the first attempt
    // left none on the service.
    EXPECT_EQ (services.requestCount (Route::post ("products/p1/conversations")), 2u);
    EXPECT_TRUE (server->getCurrentConversation()->getError().isEmpty());
    EXPECT_EQ (roundWithRole (Role::assistant).getDescription().errorIcon.isVisible(), false);
}

TEST_F (RoundComponentTest, cancelDropsTheFailedRoundAndTheInputReturns)
{
    makeChat();
    services.script (Route::post ("products/p1/conversations"), Reply::raw (500, R"({"message": "down"})"));
    type ("warmer");
    page->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    const auto conversation = server->getCurrentConversation();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! server->isBusy() && conversation->getError().isNotEmpty(); }));
    // Counted while the failed round is still shown, so cancelling must bring it down by exactly
    // one.
    const auto before = rounds().size();

    click (rounds().back()->getDescription().cancelButton);

    EXPECT_TRUE (conversation->getError().isEmpty());
    EXPECT_FALSE (conversation->isGenerating());
    EXPECT_EQ (rounds().size(), before - 1);
    EXPECT_EQ (page->getEditor().getAlpha(), 1.0f);
    // Still the one failed request: cancelling is local and asks the service for nothing.
    EXPECT_EQ (services.requestCount (Route::post ("products/p1/conversations")), 1u);
}

TEST_F (RoundComponentTest, aFailedDescriptionShowsRetryBesideTheTextAndRetryAsksAgain)
{
    makeChat();
    // Descriptions are asked for with a patch of the round, so the settings arrive as usual and
    // only the wording fails.
    services.script (Route::patch ("rounds/*"), Reply::raw (500, R"({"message": "no words today"})"));
    postAndSettle ("make it brighter");

    auto& answer = roundWithRole (Role::assistant);
    auto& d = answer.getDescription();
    ASSERT_TRUE (answer.getRound()->getError().isNotEmpty());
    EXPECT_EQ (d.getStatusText(), "description generation failed");
    // The settings are usable, so listen, continue and redo stay. Retry and the error icon join
    // them, but cancel doesn't, as there is no round to give up.
    expectVisibility (d, { true, true, true, false, true, true, false, false }, "failed description");
    EXPECT_EQ (d.errorIcon.getTooltip(), answer.getRound()->getError());
    EXPECT_LT (d.retryTextButton.getBottom(), d.modelInfo.getY()) << "beside the text, above the button row";
    EXPECT_LT (d.retryTextButton.getRight(), d.errorIcon.getX());
    oqtest::saveScreenshot (oqtest::snapshot (*page), "chat-failed-description");

    // The real reply is prepared but held back, which keeps the pending state in place long enough
    // to be checked.
    services.scriptServiceReply (Route::patch ("rounds/*"), [] (Reply r) { return r.withHold(); });
    click (d.retryTextButton);
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.heldReplies() == 1; }));
    // The request reaching the service doesn't yet prove that the page shows the pending state, so
    // that is waited for too.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return roundWithRole (Role::assistant).getRound()->isDescriptionPending(); }));

    // Fetched anew, as the description used for the click may have been replaced.
    auto& pending = roundWithRole (Role::assistant).getDescription();
    EXPECT_EQ (pending.getStatusText(), "settings ready, preparing description");
    EXPECT_TRUE (pending.spinner.isVisible());
    EXPECT_FALSE (pending.errorIcon.isVisible());
    EXPECT_TRUE (pending.listenButton.isVisible()) << "the listen button keeps its slot";

    services.releaseHeldReplies();
    ASSERT_TRUE (oqtest::pumpUntil ([&]
    {
        // Looked up on each pass because the component can be rebuilt during the wait.
        const auto round = roundWithRole (Role::assistant).getRound();
        return ! round->isDescriptionPending() && round->getError().isEmpty();
    }, 20000));
    auto& described = roundWithRole (Role::assistant).getDescription();
    // Once described, the status text is the service's markdown, and what is drawn is its
    // converted form.
    EXPECT_EQ (described.getMarkup(), oq::convertMarkdown (described.getStatusText()));
    EXPECT_TRUE (described.getAttributedText().getText().contains ("What changed"));
    EXPECT_FALSE (described.errorIcon.isVisible());
    // One request failed and one succeeded; nothing was asked for in between.
    EXPECT_EQ (services.requestCount (Route::patch ("rounds/*")), 2u);
}

TEST_F (RoundComponentTest, theProgressLineMovesThroughItsTextsEveryFewSeconds)
{
    makeChat();
    // Holding the reply keeps the round generating for the whole test.
    services.scriptServiceReply (Route::post ("products/p1/conversations"), [] (Reply r) { return r.withHold(); });
    type ("brighter");
    page->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.heldReplies() == 1; }));
    ASSERT_EQ (rounds().back()->getRound()->getRole(), Role::assistant);

    auto& d = rounds().back()->getDescription();
    juce::int64 offset = 0;
    // The lambda refers to offset, so raising it moves the component's clock forward without real
    // waiting. offset has to outlive the component's use of the clock.
    d.setClock ([&offset] { return juce::Time::currentTimeMillis() + offset; });
    EXPECT_EQ (d.getStatusText(), "processing");

    // The last text is expected twice: after 9, 18 and 27 seconds the line has moved on two times
    // and then stays, without starting over.
    for (const auto* expected : { "investigating plug-in parameters", "generating updated settings", "generating updated settings" })
    {
        offset += 9000;
        // The markup is searched, not compared, because a changing number of dots follows the
        // text.
        ASSERT_TRUE (oqtest::pumpUntil ([&] { return d.getMarkup().contains (expected); })) << expected << ": " << d.getMarkup();
    }

    // The drawn text, as opposed to the markup: style marks must have been turned into a style and
    // not be left as characters.
    const auto shown = d.getAttributedText().getText();
    EXPECT_TRUE (shown.startsWith ("generating updated settings")) << shown;
    EXPECT_FALSE (shown.containsChar ('*')) << "plain style, no asterisks: " << shown;
    // What remains after the fixed text is the dots, so the difference in length counts them.
    EXPECT_LE (shown.length() - juce::String ("generating updated settings").length(), 3) << "at most three dots";
    // Lets the request finish, so that the test doesn't end with the server still waiting.
    services.releaseHeldReplies();
    ASSERT_TRUE (settled());
}

TEST_F (RoundComponentTest, aNewSoundWithOnlyItsSystemRoundStoredShowsGeneratingNewSound)
{
    makeChat();
    // Creating the conversation goes through and stores its system round; the request held here is
    // the next one, for the answer. That is the state under test: one stored round and an answer
    // still missing.
    services.scriptServiceReply (Route::post ("conversations/*/rounds"), [] (Reply r) { return r.withHold(); });
    type ("brighter");
    page->getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.heldReplies() == 1; }));

    const auto conversation = server->getCurrentConversation();
    ASSERT_EQ (conversation->getRoundIds().size(), 1u);
    ASSERT_EQ (conversation->getIntent(), oq::ClientConversation::Intent::create);
    auto& d = rounds().back()->getDescription();
    // A new sound gets this text at once, in place of the general progress line.
    EXPECT_EQ (d.getStatusText(), "generating new sound");
    EXPECT_TRUE (d.spinner.isVisible());
    EXPECT_FALSE (d.listenButton.isVisible());
    // For a description 400 wide the spinner starts at 360 and is 34 x 20. Its y is compared with
    // itself, so the check covers x, width and height.
    EXPECT_EQ (d.spinner.getBounds(), juce::Rectangle<int> (d.getWidth() - 16 - 30 + 6, d.spinner.getY(), 34, 20))
        << "the spinner takes the listen slot";

    services.releaseHeldReplies();
    ASSERT_TRUE (settled());
}

TEST_F (RoundComponentTest, theModelLineNamesTheModelsAndAClickCopiesThePlan)
{
    makeChat();
    postAndSettle ("make it brighter");

    auto& answer = roundWithRole (Role::assistant);
    auto& info = answer.getDescription().modelInfo;
    const auto& names = answer.getRound()->getModelNames();
    // Guards the comparisons below, which would also hold if all the names were empty.
    ASSERT_TRUE (names.orchestrator.isNotEmpty());
    EXPECT_EQ (info.orchestratorName, names.orchestrator);
    EXPECT_EQ (info.workerName, names.worker);
    EXPECT_EQ (info.descriptionName, names.description);
    // The format of a plan entry: number, name, parameters in brackets, then the worker's prompt
    // on the next line.
    EXPECT_EQ (info.planText, "1. Sound [gain]\nAdjust the sound for: make it brighter");
    EXPECT_EQ (info.getHeight(), 16);

    // Each name follows an emoji, with three spaces between the groups. The emoji are written as
    // UTF-8 bytes and go through fromUTF8, because juce::String's plain constructor expects ASCII.
    const auto text = info.buildText().getText();
    EXPECT_EQ (text, juce::String::fromUTF8 ("\xf0\x9f\xa7\xa0 ") + names.orchestrator + "   "
                         + juce::String::fromUTF8 ("\xf0\x9f\x8f\x8b\xef\xb8\x8f ") + names.worker + "   "
                         + juce::String::fromUTF8 ("\xe2\x9c\x8d\xef\xb8\x8f ") + names.description);
    // Attribute 0 covers the start of the line, where the first emoji stands, and must name a
    // typeface that has emoji.
    EXPECT_EQ (info.buildText().getAttribute (0).font.getTypefaceName(), oq::platform::emojiTypefaceName());

    // The plan is the tooltip over the line.
    EXPECT_EQ (info.getTooltipAt ({ 10, 8 }), info.planText);
    // The lower edge is inclusive: y = 16 still shows the plan and 17 doesn't.
    EXPECT_EQ (info.getTooltipAt ({ 10, 16 }), info.planText);
    EXPECT_TRUE (info.getTooltipAt ({ 10, 17 }).isEmpty()) << "below the 16 px line";

    // A drag copies nothing; a click copies the plan and shows the tip for 1.5 s.
    const oqtest::ClipboardLock clipboard;
    // A known text in the clipboard tells a click that copied from one that didn't.
    juce::SystemClipboard::copyTextToClipboard ("before");
    // The two positions are 18 px apart and the event is marked as moved, so this release ends a
    // drag.
    info.mouseUp (oqtest::mouseEventAt (info, { 20.0f, 8.0f }, { 2.0f, 8.0f }, true));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");

    // Fatal if missing, since the tip's visibility is read through this pointer.
    auto* const tooltip = oq::PageTooltipWindow::findFor (info);
    ASSERT_NE (tooltip, nullptr);
    info.mouseUp (oqtest::mouseEventAt (info, { 20.0f, 8.0f }, { 20.0f, 8.0f }, false));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), info.planText);
    EXPECT_TRUE (tooltip->isVisible());
    EXPECT_FALSE (tooltip->getBounds().isEmpty());
    // Up to 5 s are allowed for a tip meant to last 1.5 s, which leaves room for a slow machine.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! tooltip->isVisible(); }, 5000)) << "the tip hides again";

    // The system round has no plan: neither a click nor a tooltip.
    auto& systemInfo = roundWithRole (Role::system).getDescription().modelInfo;
    EXPECT_TRUE (systemInfo.planText.isEmpty());
    EXPECT_TRUE (systemInfo.getTooltipAt ({ 10, 8 }).isEmpty());
    // The click above left the plan in the clipboard, so the marker has to be put back.
    juce::SystemClipboard::copyTextToClipboard ("before");
    systemInfo.mouseUp (oqtest::mouseEventAt (systemInfo, { 5.0f, 5.0f }, { 5.0f, 5.0f }, false));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
}

TEST_F (RoundComponentTest, anEmptyConversationLaysOutToForty)
{
    auto empty = oq::ClientConversation::createCopy (*server, "empty", oq::ClientConversation::Intent::unknown, {});
    oq::ConversationComponent view (*server, empty);
    view.setSize (400, 300);
    EXPECT_TRUE (view.getRoundComponents().empty());
    // No rounds between the 20 px at the top and the 20 at the bottom.
    EXPECT_EQ (view.getContent().getHeight(), 40);
    EXPECT_EQ (view.getContent().getWidth(), 400);
}

TEST_F (RoundComponentTest, aLoadingRoundGainsItsPromptWhenItArrives)
{
    makeChat();
    postAndSettle ("make it brighter");
    const auto stored = server->getCurrentConversation();
    const auto answerId = roundWithRole (Role::assistant).getRound()->getId();

    // Has the answer's id but not yet its role or prompt.
    const auto placeholder = oq::ClientRound::createLoading (*server, answerId);
    // Has to come before the view is built: the view finds rounds by id, and this makes it find
    // the placeholder instead of the loaded answer.
    server->cacheRound (placeholder);
    auto reopened = oq::ClientConversation::createCopy (*server, "copy", oq::ClientConversation::Intent::modify, stored->getRoundIds());
    oq::ConversationComponent view (*server, reopened);
    view.setSize (400, 300);

    auto& loading = *view.getRoundComponents().back();
    // Confirms that the cached placeholder is what the view shows; otherwise the rest would test a
    // round that was complete from the start.
    ASSERT_EQ (loading.getRound(), placeholder);
    EXPECT_FALSE (loading.getPrompt().isVisible());
    const auto heightBefore = loading.getHeight();

    // Fills the placeholder itself, so the component keeps its round and is updated in place. That
    // is why the reference to it may still be used below.
    server->fetchRound (placeholder);
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return loading.getRound()->getRole() == Role::assistant; }));

    EXPECT_TRUE (loading.getPrompt().isVisible());
    EXPECT_EQ (loading.getPrompt().getMarkup(), "make it brighter");
    EXPECT_GT (loading.getHeight(), heightBefore);
    // The taller round must also make the column grow, not just itself.
    EXPECT_EQ (view.getContent().getHeight(), view.getRoundComponents().back()->getBottom() + 20);
}

// One plan and the text it should give. An entry may be null.
struct PlanCase
{
    const char* name;
    std::vector<std::shared_ptr<oq::PlanEntry>> entries;
    const char* expected;
};

// formatPlan is static and works on the plan alone, so this needs no fixture or server. Parameters
// and prompt are left out when empty, along with their brackets or line break. A null entry is
// skipped without using up a number, so the entry after it is 2 and not 3.
TEST (RoundPlanTextTest, entriesAreNumberedWithTheirParametersAndPromptsOneEmptyLineApart)
{
    using oq::PlanEntry;
    const std::vector<PlanCase> cases {
        { "full entry", { std::make_shared<PlanEntry> ("Filter", "Open it up", std::vector<juce::String> { "cutoff", "res" }) },
          "1. Filter [cutoff, res]\nOpen it up" },
        { "no parameters", { std::make_shared<PlanEntry> ("Filter", "Open it up", std::vector<juce::String> {}) },
          "1. Filter\nOpen it up" },
        { "no worker prompt", { std::make_shared<PlanEntry> ("Amp", "", std::vector<juce::String> { "gain" }) },
          "1. Amp [gain]" },
        { "two entries and a null", { std::make_shared<PlanEntry> ("A", "x", std::vector<juce::String> {}), nullptr,
                                       std::make_shared<PlanEntry> ("B", "", std::vector<juce::String> {}) },
          "1. A\nx\n\n2. B" },
        { "no entries", {}, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DescriptionComponent::formatPlan (oq::ClientRound::Plan (c.entries)), c.expected) << c.name;

    // No plan at all gives the same empty text as a plan without entries.
    EXPECT_EQ (DescriptionComponent::formatPlan (std::nullopt), "");
}

} // namespace
