// The chat page's prompt input driven by key strokes through the X server, with the page
// on the desktop and the input holding the keyboard focus.

#include "support/XTestKeyboard.h"
#include "window/ChatFixture.h"

using oqfake::Reply;
using oqfake::Route;

namespace
{

// A first prompt posts here and then to the rounds route; a later prompt in the same conversation
// adds a post to the rounds route.
const auto createRoute = Route::post ("products/p1/conversations");
const auto roundsRoute = Route::post ("conversations/*/rounds");

// Keys travel through the X server to whichever window has the focus, so each test calls
// showChat() before it types.
class ChatKeyboardTest : public oqtest::ChatFixture
{
protected:
    /** The chat page as a window of its own, its input focused. */
    oq::ChatComponent& showChat()
    {
        auto& chat = makeChat();
        chat.setTopLeftPosition (700, 80);
        chat.addToDesktop (0);
        chat.setVisible (true);
        chat.toFront (true);

        auto& editor = chat.getEditor();
        // Focus arrives asynchronously and may not be granted at the first attempt, so each pass
        // asks again until both the native window and the editor have it.
        EXPECT_TRUE (oqtest::pumpUntil ([&]
        {
            if (! editor.hasKeyboardFocus (false))
                editor.grabKeyboardFocus();

            return chat.getPeer() != nullptr && chat.getPeer()->isFocused() && editor.hasKeyboardFocus (false);
        }));
        return chat;
    }

    /** Presses Return, then a marker key: once the marker shows, Return went through. */
    void pressReturnAndMark()
    {
        // The marker alone does not show that the text was kept: an input cleared by Return would
        // also end in "z". Callers therefore compare the whole text, such as "and louderz".
        oqtest::XTestKeyboard::pressReturn();
        oqtest::XTestKeyboard::type ("z");
        EXPECT_TRUE (oqtest::pumpUntil ([this] { return page->getEditor().getText().endsWith ("z"); }));
    }

    // Waits for the exact text, old plus new, so that the next key stroke or check does not
    // overtake the typing. The caret must be at the end.
    void typeAndWait (const juce::String& text)
    {
        const auto expected = page->getEditor().getText() + text;
        oqtest::XTestKeyboard::type (text);
        EXPECT_TRUE (oqtest::pumpUntil ([&] { return page->getEditor().getText() == expected; }))
            << page->getEditor().getText();
    }

    oqtest::IgnoreXlibAllocations ignoreXlib;
};

TEST_F (ChatKeyboardTest, returnWhileARoundIsGeneratedPostsNothingAndKeepsTheText)
{
    auto& chat = showChat();
    auto& editor = chat.getEditor();
    // The held reply keeps the first round unfinished until releaseHeldReplies(), which gives the
    // test time to type and press Return meanwhile.
    services.scriptServiceReply (createRoute, [] (Reply r) { return r.withHold(); });

    typeAndWait ("brighter");
    oqtest::XTestKeyboard::pressReturn();
    // Both conditions matter: the request has reached the service, and the input has been emptied
    // for the next prompt.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.heldReplies() == 1 && editor.isEmpty(); }));

    typeAndWait ("and louder");
    // The input is hidden by its alpha, not by its visibility, so it keeps the focus and still
    // takes keys.
    EXPECT_EQ (editor.getAlpha(), 0.0f);
    EXPECT_FALSE (chat.getPostButton().isEnabled());
    pressReturnAndMark();
    EXPECT_EQ (editor.getText(), "and louderz") << "the hidden input keeps the prompt";

    services.releaseHeldReplies();
    ASSERT_TRUE (settled());
    EXPECT_EQ (services.requestCount (createRoute), 1u);
    const auto posts = services.requests (roundsRoute);
    // One post, holding "brighter", shows that the Return pressed during the wait was dropped and
    // not queued for later.
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_EQ (oqtest::json (posts[0].body)["rounds"][0]["prompt"].toString(), "brighter");

    EXPECT_TRUE (chat.getPostButton().isEnabled());
    oqtest::XTestKeyboard::pressReturn();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return editor.isEmpty() && services.requestCount (roundsRoute) == 2; }))
        << "once the answer is in, Return posts the kept prompt";
    ASSERT_TRUE (settled());
    EXPECT_EQ (server->getCurrentConversation()->getHeadRound()->getPrompt(), "and louderz");
}

TEST_F (ChatKeyboardTest, returnAfterAFailedFirstPostKeepsTheTextAndRetryGoesAgain)
{
    auto& chat = showChat();
    auto& editor = chat.getEditor();
    // The failure answers the first create request; the one that RETRY sends later succeeds.
    services.script (createRoute, Reply::raw (500, R"({"message": "down"})"));

    typeAndWait ("warmer");
    oqtest::XTestKeyboard::pressReturn();
    const auto conversation = server->getCurrentConversation();
    // Waits for the server to be idle as well as for the error, so that the next Return is refused
    // because of the error and not because a request is still running.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return conversation->getError().isNotEmpty() && ! server->isBusy(); }));

    typeAndWait ("again");
    pressReturnAndMark();
    EXPECT_EQ (editor.getText(), "againz");
    EXPECT_EQ (services.requestCount (createRoute), 1u) << "nothing posted under the error";
    EXPECT_EQ (services.requestCount (roundsRoute), 0u);

    auto& failed = rounds().back()->getDescription();
    ASSERT_TRUE (failed.retryTextButton.isVisible());
    failed.retryTextButton.triggerClick();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.requestCount (createRoute) == 2; }));
    // Checked before settled(), so that the clearing is tied to the click and not to the end of
    // the round.
    EXPECT_TRUE (conversation->getError().isEmpty()) << "RETRY clears the error";
    ASSERT_TRUE (settled());

    EXPECT_TRUE (conversation->getError().isEmpty()) << conversation->getError();
    EXPECT_EQ (services.requestCount (createRoute), 2u);
    // RETRY sends the prompt of the failed round, while "againz" stays in the input as an unsent
    // draft.
    EXPECT_EQ (conversation->getHeadRound()->getPrompt(), "warmer") << "the failed prompt was sent again";
    EXPECT_EQ (editor.getAlpha(), 1.0f);
    EXPECT_EQ (editor.getText(), "againz");
    EXPECT_TRUE (chat.getPostButton().isEnabled());
}

TEST_F (ChatKeyboardTest, aPastedLongTextIsCutAtTheInputsLimitWhichTheInputSays)
{
    auto& chat = showChat();
    auto& editor = chat.getEditor();
    const auto limit = oq::ChatComponent::maximumPromptLength;
    EXPECT_FALSE (chat.getPromptLimitNote().isVisible());

    // With a limit of 2000 this is 4000 times five characters, 20000 in all, ten times what the
    // input takes.
    juce::SystemClipboard::copyTextToClipboard (juce::String::repeatedString ("long ", 10 * limit / 5));
    oqtest::XTestKeyboard::pressPaste();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return ! editor.isEmpty(); }));
    // The text changes before its listeners hear of it, so the note and the layout are checked
    // after the posted messages have run.
    ASSERT_TRUE (oqtest::pumpPosted()) << "the input's notifications have run";

    EXPECT_EQ (editor.getTotalNumChars(), limit);
    const auto& note = chat.getPromptLimitNote();
    EXPECT_TRUE (note.isVisible());
    EXPECT_EQ (note.getText(), "A prompt holds at most 2000 characters.");
    EXPECT_EQ (note.getBottom(), editor.getY() - 2) << "the note sits just above the input";
    EXPECT_LE (chat.getConversationComponent()->getBottom(), note.getY()) << "and the rounds above it";
    oqtest::saveScreenshot (oqtest::snapshot (chat), "chat-prompt-limit");

    // Had the full input taken this key, the posted prompt would be 2001 characters long.
    oqtest::XTestKeyboard::type ("x");
    oqtest::XTestKeyboard::pressReturn();
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return services.requestCount (createRoute) == 1; }));
    // The cut text is "long " 400 times and ends in a space, so the full length also shows that
    // the prompt is sent untrimmed.
    EXPECT_EQ (oqtest::json (services.requests (createRoute)[0].body)["prompt"].toString().length(), limit)
        << "a full input takes no more keys";
    // Posting empties the input, which takes it below the limit and hides the note again.
    ASSERT_TRUE (oqtest::pumpUntil ([&] { return editor.isEmpty() && ! note.isVisible(); }));
    ASSERT_TRUE (settled());
}

} // namespace
