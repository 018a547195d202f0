#pragma once

#include "platform/SettingsFolder.h"
#include "service/RAIIJuceGUI.h"
#include "service/RequestScheduler.h"
#include "signin/Auth.h"
#include "signin/Base64Url.h"
#include "support/Pump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oqtest
{

/** An unsigned id token whose payload names the user. */
inline juce::String makeIdToken (const juce::String& userName)
{
    const auto payload = "{\"cognito:username\":\"" + userName + "\"}";
    return "eyJhbGciOiJub25lIn0." + oq::base64ToBase64Url (juce::Base64::toBase64 (payload.toRawUTF8(), payload.getNumBytesAsUTF8()))
         + ".c2ln";
}

/** Session text as the token endpoint or the session file holds it. */
inline juce::String makeSessionText (const juce::String& accessToken,
                                     const juce::String& refreshToken = "refresh-1",
                                     int expiresIn = 3600,
                                     juce::int64 issuedOn = juce::Time::currentTimeMillis() / 1000,
                                     const juce::String& userName = "ann")
{
    return "{\"id_token\": \"" + makeIdToken (userName) + "\", \"access_token\": \"" + accessToken
         + "\", \"refresh_token\": \"" + refreshToken + "\", \"token_type\": \"Bearer\", \"expires_in\": "
         + juce::String (expiresIn) + ", \"issued_on\": " + juce::String (issuedOn) + "}";
}

/** Records every notification with the state that getState gave during it. */
class AuthRecorder : public oq::Auth::Listener
{
public:
    explicit AuthRecorder (oq::Auth& a) : auth (a) { auth.addListener (this); }
    ~AuthRecorder() override { auth.removeListener (this); }

    void authStateChanged() override { events.push_back ("state:" + stateName (auth.getState())); }
    void authErrorChanged() override { events.push_back ("error:" + auth.getLastError().toStdString()); }
    void authSessionLost (const juce::String& reason) override { events.push_back ("lost:" + reason.toStdString()); }

    static std::string stateName (oq::Auth::State state)
    {
        switch (state)
        {
            case oq::Auth::State::signedOut:  return "signedOut";
            case oq::Auth::State::signingIn:  return "signingIn";
            case oq::Auth::State::signedIn:   return "signedIn";
            case oq::Auth::State::signingOut: return "signingOut";
        }

        return "?";
    }

    oq::Auth& auth;
    std::vector<std::string> events;
};

/** A message thread, a scheduler and a clean settings folder; Auth objects made on it
    share the session file like two plug-in instances. */
class AuthFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        sessionFile().deleteFile();
        sessionFile().getSiblingFile (".production.session.corrupt").deleteRecursively();
    }

    void TearDown() override
    {
        scheduler->shutdown (10000);

        // JUCE's timer thread must be gone before the process exits.
        gui.reset();
        EXPECT_TRUE (pumpUntilGuiShutDown());
    }

    std::shared_ptr<oq::Auth> makeAuth (const juce::String& signInUrl = "http://127.0.0.1:9", const juce::String& environment = "production")
    {
        return std::make_shared<oq::Auth> (scheduler, signInUrl, "client-1", environment);
    }

    static juce::File sessionFile (const juce::String& environment = "production")
    {
        return oq::getSettingsFolder().getChildFile ("." + environment + ".session");
    }

    /** Writes the file as another instance would, with a modification time of its own. */
    static void writeAsOtherInstance (const juce::String& text, const juce::String& environment = "production")
    {
        const auto file = sessionFile (environment);
        const auto previous = file.getLastModificationTime();
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
        file.setLastModificationTime (juce::jmax (previous, juce::Time::getCurrentTime()) + juce::RelativeTime::milliseconds (10));
    }

    static void poll (oq::Auth& auth)
    {
        static_cast<juce::Timer&> (auth).timerCallback();
    }

    std::shared_ptr<RAIIJuceGUI> gui = GuiLifetimeHolder::get();
    std::shared_ptr<oq::RequestScheduler> scheduler = std::make_shared<oq::RequestScheduler> (2);
};

} // namespace oqtest
