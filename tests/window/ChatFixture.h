#pragma once

#include "assistant/ServerFixture.h"
#include "platform/SettingsFolder.h"
#include "window/ChatComponent.h"
#include "window/Markup.h"
#include "window/WindowTestSupport.h"

#include "FakeServices.h"
#include "PageLookAndFeel.h"

#include <memory>

namespace oqtest
{

/** An in-process assistant server signed in to the loopback fake services, with the
    chat page built on it at the window's content size. The test thread is the message
    thread; the page goes before the server. */
class ChatFixture : public ServerFixture
{
protected:
    void SetUp() override
    {
        gui = GuiLifetimeHolder::get();
        lookAndFeel.install();

        ASSERT_TRUE (services.start());
        const auto tokens = services.issueTokens();
        ASSERT_TRUE (oq::getSettingsFolder().getChildFile (".chat.session").replaceWithText (juce::String (tokens.toJson().dump())));

        const juce::String url (services.baseUrl() + "/");
        api = std::make_shared<oq::OqApi> (oq::OqApi::Settings { url, url, url, "client", "chat" });
        ASSERT_EQ (api->getAuth()->getState(), oq::Auth::State::signedIn);

        seed();
        client.setCurrentSettings (R"({"gain": 0.6})");
        makeServer (R"({"gain": 0.5})", oqfake::canned::userName);
        ASSERT_TRUE (pumpUntil ([this]
        {
            return (server->getUser() != nullptr || server->getUserError().isNotEmpty()) && ! server->isBusy();
        }));
    }

    /** Scripts the fake before the server asks for the account data. */
    virtual void seed() {}

    void TearDown() override
    {
        page.reset();
        releaseServer();
        api.reset();
        lookAndFeel.remove();
        gui.reset();
    }

    /** The chat page at the window's content size. */
    oq::ChatComponent& makeChat (int width = 498, int height = 466)
    {
        page = std::make_unique<oq::ChatComponent> (*server);
        page->setSize (width, height);
        return *page;
    }

    /** Types text into the prompt input and lets its notifications arrive. */
    void type (const juce::String& text)
    {
        page->getEditor().insertTextAtCaret (text);
        ASSERT_TRUE (pumpPosted());
    }

    /** What a refused post must leave as it was. */
    struct PostState
    {
        std::shared_ptr<oq::ClientConversation> conversation;
        size_t pendingRounds = 0;
        juce::String input;
    };

    PostState postState() const
    {
        const auto conversation = server->getCurrentConversation();
        return { conversation, conversation != nullptr ? conversation->getPendingRounds().size() : 0, page->getEditor().getText() };
    }

    /** The engine started no round since before (the same current conversation, with
        the same pending rounds, not generating), the server is not busy and the input
        kept its text. The fake's count of posts is checked besides. */
    testing::AssertionResult nothingPostedSince (const PostState& before) const
    {
        const auto now = postState();

        if (now.conversation != before.conversation)
            return testing::AssertionFailure() << "the current conversation changed";

        if (server->isBusy())
            return testing::AssertionFailure() << "the server is busy";

        if (now.conversation != nullptr && now.conversation->isGenerating())
            return testing::AssertionFailure() << "a round is being generated";

        if (now.pendingRounds != before.pendingRounds)
            return testing::AssertionFailure() << now.pendingRounds << " pending rounds, not " << before.pendingRounds;

        if (now.input != before.input)
            return testing::AssertionFailure() << "the input holds \"" << now.input << "\", not \"" << before.input << "\"";

        if (const auto posts = services.requestCount (oqfake::Route::post ("products/p1/conversations")); posts != 0)
            return testing::AssertionFailure() << posts << " posts reached the service";

        return testing::AssertionSuccess();
    }

    oq::ConversationComponent& conversationView() const
    {
        auto* view = page->getConversationComponent();
        EXPECT_NE (view, nullptr);
        return *view;
    }

    /** The round views of the current conversation, in display order. */
    const std::vector<std::unique_ptr<oq::RoundComponent>>& rounds() const
    {
        return conversationView().getRoundComponents();
    }

    /** Waits until the server has finished every request of the current conversation. */
    bool settled (int timeoutMs = 20000)
    {
        return pumpUntil ([this]
        {
            const auto conversation = server->getCurrentConversation();
            return ! server->isBusy() && conversation != nullptr && ! conversation->isGenerating();
        }, timeoutMs);
    }

    oqfake::FakeServices services;
    std::shared_ptr<RAIIJuceGUI> gui;
    PageLookAndFeel lookAndFeel;
    std::unique_ptr<oq::ChatComponent> page;
};

} // namespace oqtest
