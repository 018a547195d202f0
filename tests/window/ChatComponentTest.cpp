// The chat page against an in-process server signed in to the loopback fake services.

#include "window/ChatFixture.h"

#include "window/PageTooltipWindow.h"

using oqfake::Reply;
using oqfake::Route;

namespace
{

using ChatComponentTest = oqtest::ChatFixture;

/** The round views' description component of the last round. */
oq::RoundComponent::DescriptionComponent& lastDescription (const std::vector<std::unique_ptr<oq::RoundComponent>>& rounds)
{
    // Needs at least one round. The reference belongs to the round's view, so fetch it again after
    // the views have been rebuilt.
    return rounds.back()->getDescription();
}

TEST_F (ChatComponentTest, anEmptyInputShowsThePlaceholderAndTypingEnablesPost)
{
    auto& chat = makeChat();
    // The placeholder is read after a look-and-feel change, so it has to survive one.
    chat.sendLookAndFeelChange();
    auto& editor = chat.getEditor();

    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.getAlpha(), 1.0f);
    EXPECT_EQ (editor.getTextToShowWhenEmpty(), "ask O.Q.");
    EXPECT_FALSE (chat.getPostButton().isEnabled());
    EXPECT_FALSE (chat.getErrorComponent().isVisible());
    ASSERT_NE (chat.getConversationComponent(), nullptr);
    EXPECT_TRUE (chat.getConversationComponent()->isVisible());

    type ("w");
    EXPECT_TRUE (chat.getPostButton().isEnabled());

    editor.setText ({});
    // The editor reports a changed text through a posted message, so the button follows only once
    // messages have been pumped.
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_FALSE (chat.getPostButton().isEnabled()) << "emptied again";
}

TEST_F (ChatComponentTest, aTypedPromptAndReturnPostItAndTheAnswerShowsAsMarkup)
{
    auto& chat = makeChat();
    const auto greeting = server->getCurrentConversation();
    ASSERT_EQ (rounds().size(), 1u) << "the local greeting";
    EXPECT_EQ (rounds()[0]->getRound()->getRole(), oq::ClientRound::Role::system);

    type ("make it brighter");
    // The key goes straight to the editor, so the test does not depend on which component has the
    // keyboard focus.
    chat.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return chat.getEditor().isEmpty(); })) << "the input is cleared after the post";

    // The input is made transparent, not invisible, and goes on taking text while the answer is on
    // its way.
    EXPECT_EQ (chat.getEditor().getAlpha(), 0.0f) << "the input vanishes while the round is generated";
    EXPECT_FALSE (chat.getPostButton().isEnabled());

    ASSERT_TRUE (settled());
    // The wait reads the round through its view, and looks up the last view each time, because
    // posting changes the list of views.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! rounds().empty() && ! rounds().back()->getRound()->isDescriptionPending(); }));
    EXPECT_EQ (services.requestCount (Route::post ("products/p1/conversations")), 1u);

    const auto conversation = server->getCurrentConversation();
    // The greeting's conversation exists only on the client. After the post the current one is
    // known to the service, and the page has one view for each of its rounds.
    EXPECT_FALSE (conversation->isLocal());
    ASSERT_EQ (rounds().size(), conversation->getRoundIds().size());
    ASSERT_GE (rounds().size(), 2u);

    auto& answer = *rounds().back();
    EXPECT_EQ (answer.getRound()->getRole(), oq::ClientRound::Role::assistant);
    EXPECT_TRUE (answer.getPrompt().isVisible());
    EXPECT_EQ (answer.getPrompt().getMarkup(), "make it brighter");

    auto& description = answer.getDescription();
    // The expected mark-up is made from the round's own description, so the check holds whatever
    // text the fake service answers with.
    EXPECT_EQ (description.getMarkup(), oq::convertMarkdown (answer.getRound()->getDescription()));
    EXPECT_FALSE (description.getAttributedText().getText().contains ("##")) << "headings show as mark-up, not Markdown";
    EXPECT_TRUE (description.getAttributedText().getText().contains ("What changed"));
    EXPECT_EQ (description.getTextAlpha(), 1.0f);

    EXPECT_EQ (chat.getEditor().getAlpha(), 1.0f);
    oqtest::saveScreenshot (oqtest::snapshot (chat), "chat-conversation");
}

TEST_F (ChatComponentTest, postClickedPostsOnlyWithAUserAndText)
{
    auto& chat = makeChat();
    // The state is taken before the two empty attempts and compared after each, so a post by
    // either the button or Return would be noticed.
    const auto before = postState();

    chat.getPostButton().triggerClick();
    ASSERT_TRUE (oqtest::pumpPosted()) << "the click has run";
    EXPECT_TRUE (nothingPostedSince (before)) << "an empty input posts nothing";

    chat.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_TRUE (nothingPostedSince (before)) << "nor does Return";

    type ("warmer");
    chat.getPostButton().triggerClick();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.requestCount (Route::post ("products/p1/conversations")) == 1; }));
    ASSERT_TRUE (settled());
    // The count is read again after everything has settled, to catch a second post that one click
    // might have set off late.
    EXPECT_EQ (services.requestCount (Route::post ("products/p1/conversations")), 1u);
    EXPECT_TRUE (chat.getEditor().isEmpty());
}

TEST_F (ChatComponentTest, whileARoundIsGeneratedTheInputHidesAndKeepsItsTextAndProgressShows)
{
    auto& chat = makeChat();
    // The held reply keeps the round in its generating state for as long as the checks need. It
    // has to be scripted before the prompt is posted.
    services.scriptServiceReply (Route::post ("products/p1/conversations"), [] (Reply r) { return r.withHold(); });

    type ("brighter");
    chat.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.heldReplies() == 1; }));
    ASSERT_TRUE (chat.getEditor().isEmpty());

    type ("and louder");
    EXPECT_EQ (chat.getEditor().getAlpha(), 0.0f);
    EXPECT_FALSE (chat.getPostButton().isEnabled());
    EXPECT_EQ (chat.getEditor().getText(), "and louder") << "the typed text stays";

    EXPECT_TRUE (server->isBusy());
    auto& view = conversationView();
    // Compared with the server's setting and not with true, because the animation can be switched
    // off.
    EXPECT_EQ (view.getViewport().treeAnimation.isRunning(), server->isBackgroundAnimationEnabled());

    auto& description = lastDescription (rounds());
    EXPECT_EQ (description.getStatusText(), "processing") << "a local conversation without intent";
    EXPECT_TRUE (description.spinner.isVisible());
    EXPECT_TRUE (description.isProgressTimerRunning());
    // Half alpha marks the progress text as provisional; a finished description is drawn at 1.
    EXPECT_EQ (description.getTextAlpha(), 0.5f);
    // The dots are added by a timer, so the first one needs a wait and cannot be checked at once.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return description.getMarkup().contains ("processing."); }))
        << "dots follow the text: " << description.getMarkup();
    oqtest::saveScreenshot (oqtest::snapshot (chat), "chat-generating");

    // Without this the request would stay open and settled() could not come true.
    services.releaseHeldReplies();
    ASSERT_TRUE (settled());
    EXPECT_FALSE (view.getViewport().treeAnimation.isRunning());
    EXPECT_EQ (chat.getEditor().getAlpha(), 1.0f);
    EXPECT_TRUE (chat.getPostButton().isEnabled()) << "the kept text can be posted now";
}

// A reply for the user with members of the wrong types: no user can be made of it, and
// without one the chat cannot post, so the page says why.
class ChatUserOfWrongTypesTest : public oqtest::ChatFixture
{
protected:
    // The reply is scripted here so that it is in place when the user is fetched. The JSON itself
    // is valid; it is the types that do not fit, such as a number for the id and an array for the
    // first name.
    void seed() override
    {
        services.script (Route::get ("me"),
                         Reply::raw (200, R"({"user": {"id": 42, "firstname": [], "lastname": {}, "imageUrl": 7}})"));
    }
};

TEST_F (ChatUserOfWrongTypesTest, theErrorStripSaysWhyAndShowsWhole)
{
    auto& chat = makeChat();
    EXPECT_EQ (server->getUser(), nullptr);
    ASSERT_TRUE (server->getUserError().contains ("does not match your sign-in")) << server->getUserError();

    auto& strip = chat.getErrorComponent();
    EXPECT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.label.getText(), "ERROR: " + server->getUserError());
    EXPECT_TRUE (oqtest::showsItsWholeText (strip.label));
    // A long message makes the label taller, and it must still end above the Close button.
    EXPECT_LT (strip.label.getBottom(), strip.closeButton.getY());
    oqtest::saveScreenshot (oqtest::snapshot (chat), "chat-user-of-wrong-types");
}

// Signed in, the sign-in's own errors (a session that could not be saved, a refused
// sign-in) show on the chat page, since the sign-in page is not shown.
TEST_F (ChatComponentTest, anErrorOfTheSignInShowsInTheStripUntilClose)
{
    auto& chat = makeChat();
    auto& strip = chat.getErrorComponent();
    ASSERT_FALSE (strip.isVisible());

    // The refusal leaves an error in the Auth object at once, and the strip has to show it without
    // any pumping in between.
    api->getAuth()->signIn(); // refused: already signed in
    const auto error = api->getAuth()->getLastError();
    ASSERT_TRUE (error.isNotEmpty());

    EXPECT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.label.getText(), "ERROR: " + error);
    EXPECT_FALSE (chat.getEditor().isVisible());

    strip.closeButton.triggerClick();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! strip.isVisible(); }));
    // Close has to clear the error at its source. If it hid just the strip, the next update of the
    // page would bring the message back.
    EXPECT_TRUE (api->getAuth()->getLastError().isEmpty());
    EXPECT_TRUE (chat.getEditor().isVisible());
}

class ChatUserErrorTest : public oqtest::ChatFixture
{
protected:
    // Here the request for the user fails outright, unlike the reply above that arrives but cannot
    // be used. Both end with no user and an error to show.
    void seed() override
    {
        services.script (Route::get ("me"), Reply::raw (500, R"({"message": "account store down"})"));
    }
};

TEST_F (ChatUserErrorTest, aFailedUserFetchShowsTheErrorStripUntilClose)
{
    auto& chat = makeChat();
    const auto error = server->getUserError();
    ASSERT_TRUE (error.isNotEmpty());

    auto& strip = chat.getErrorComponent();
    EXPECT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.label.getText(), "ERROR: " + error);
    EXPECT_EQ (strip.label.getJustificationType(), juce::Justification::centred);
    EXPECT_FALSE (chat.getEditor().isVisible());
    EXPECT_FALSE (chat.getPostButton().isVisible());
    ASSERT_NE (chat.getConversationComponent(), nullptr);
    EXPECT_FALSE (chat.getConversationComponent()->isVisible());

    EXPECT_EQ (strip.getBounds(), chat.getLocalBounds()) << "the strip covers the page";
    EXPECT_EQ (strip.label.getX(), 40);
    // 498 - 2 * 40 = 418.
    EXPECT_EQ (strip.label.getWidth(), 418) << "498 px less 40 px each side";
    EXPECT_GT (strip.label.getHeight(), 0);
    // A button 50 wide is centred in the page at (498 - 50) / 2 = 224.
    EXPECT_EQ (strip.closeButton.getBounds(), juce::Rectangle<int> (224, strip.label.getBottom() + 12, 50, 20)) << "centred";
    oqtest::saveScreenshot (oqtest::snapshot (chat), "chat-user-error");

    strip.closeButton.triggerClick();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! strip.isVisible(); }));
    EXPECT_TRUE (server->getUserError().isEmpty());
    EXPECT_TRUE (chat.getEditor().isVisible());
    EXPECT_TRUE (chat.getPostButton().isVisible());
    EXPECT_TRUE (chat.getConversationComponent()->isVisible());
    // Closing the strip removes the error but brings no user. The editor is visible again as a
    // component, yet stays transparent because nothing could be posted.
    EXPECT_EQ (chat.getEditor().getAlpha(), 0.0f) << "still no user record";

    type ("x");
    EXPECT_FALSE (chat.getPostButton().isEnabled());
    const auto before = postState();
    // Return does not go through the button, so a disabled button alone would not stop it. The
    // post itself has to refuse.
    chat.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (oqtest::pumpPosted());
    EXPECT_TRUE (nothingPostedSince (before)) << "nothing is posted without a user record";
}

TEST_F (ChatComponentTest, theInputSitsBesidePostAndGrowsWithItsTextUpTo100)
{
    auto& chat = makeChat (498, 466);
    auto& editor = chat.getEditor();
    const auto& post = chat.getPostButton();

    EXPECT_EQ (editor.getX(), 6);
    // The input runs from 6 to 436 and the button from 452 to 476, which makes the button 24 wide
    // with a gap of 16 between them.
    EXPECT_EQ (editor.getRight(), 498 - 62);
    EXPECT_EQ (post.getX(), 498 - 46);
    EXPECT_EQ (post.getRight(), 498 - 22);
    const auto oneLine = editor.getTextHeight() + 2 * editor.getTopIndent();
    // A line's height below 25 is set to 24, and from 25 on it is used as it is: 22 gives 24,
    // while 27 stays 27. The font decides which case applies, so the test works it out.
    EXPECT_EQ (editor.getHeight(), oneLine < 25 ? 24 : oneLine);
    EXPECT_GE (editor.getHeight(), 24);
    EXPECT_EQ (editor.getBottom(), 466 - 8);
    EXPECT_EQ (post.getBounds().getCentreY(), editor.getBounds().getCentreY());
    // The conversation takes the rest of the page, ending 8 above the input. A taller input
    // therefore makes the conversation shorter.
    EXPECT_EQ (chat.getConversationComponent()->getBottom(), editor.getY() - 8);

    type ("one\ntwo\nthree");
    const auto threeLines = editor.getHeight();
    EXPECT_GT (threeLines, 24);
    // Between the minimum and the limit of 100, the height follows the text exactly, and the
    // bottom edge stays fixed, so the input grows upwards.
    EXPECT_EQ (threeLines, editor.getTextHeight() + 2 * editor.getTopIndent());
    EXPECT_EQ (editor.getBottom(), 466 - 8);

    type (juce::String::repeatedString ("\nmore", 30));
    EXPECT_EQ (editor.getHeight(), 100) << "further lines scroll inside the input";
    EXPECT_EQ (post.getBounds().getCentreY(), editor.getBounds().getCentreY());

    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return editor.isEmpty(); }));
    // A height left over from the long prompt would keep space from the conversation although the
    // input is empty again.
    EXPECT_EQ (editor.getHeight(), oneLine < 25 ? 24 : oneLine) << "the posted prompt's height goes with it";
    ASSERT_TRUE (settled());
}

TEST_F (ChatComponentTest, aTinyPageLaysOutWithoutNegativeSizes)
{
    // These sizes are smaller than the fixed margins. In a page of 10 x 5 the input's right edge
    // would be at 10 - 62 = -52 and its bottom at 5 - 8 = -3, so the layout has to stop at zero.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (10, 5), juce::Point<int> (30, 30) })
    {
        auto& chat = makeChat (size.x, size.y);
        EXPECT_GE (chat.getEditor().getWidth(), 0);
        EXPECT_GE (chat.getEditor().getHeight(), 0);
        EXPECT_GE (chat.getConversationComponent()->getHeight(), 0);
        EXPECT_GE (chat.getEditor().getY(), 0);
    }
}

// Two plug-in instances have two windows: the tips of each show in its own window.
TEST_F (ChatComponentTest, eachPageShowsItsTipsInATooltipWindowOfItsOwn)
{
    auto& first = makeChat();
    // Both pages share one server, so the tips have to be told apart by page and not by server.
    oq::ChatComponent second (*server);
    second.setSize (498, 466);

    auto* const firstTips = oq::PageTooltipWindow::findFor (first);
    auto* const secondTips = oq::PageTooltipWindow::findFor (second);
    ASSERT_NE (firstTips, nullptr);
    ASSERT_NE (secondTips, nullptr);
    EXPECT_NE (firstTips, secondTips);
    EXPECT_EQ (firstTips->getParentComponent(), &first);
    EXPECT_EQ (secondTips->getParentComponent(), &second);

    ASSERT_NE (first.getConversationComponent(), nullptr);
    // A component inside the page must lead to the same tooltip window as the page, which shows
    // that the lookup works from nested components too.
    EXPECT_EQ (oq::PageTooltipWindow::findFor (*first.getConversationComponent()), firstTips)
        << "what the page holds shows its tips in the page's window";
}

} // namespace
