#pragma once

#include "PageLookAndFeel.h"
#include "WindowTestSupport.h"

#include "signin/SignInTestSupport.h"
#include "window/LoginComponent.h"

#include <vector>

namespace oqtest
{

/** Auth objects on a message thread (AuthFixture) with the window's look-and-feel. */
class LoginPageFixture : public AuthFixture
{
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        lookAndFeel.install();
    }

    void TearDown() override
    {
        lookAndFeel.remove();
        AuthFixture::TearDown();
    }

    PageLookAndFeel lookAndFeel;
};

inline juce::String statusOf (const oq::LoginComponent& page)
{
    return page.getAccountComponent().getStatusLabel().getText();
}

/** The account area's buttons, in child order. */
inline std::vector<juce::TextButton*> accountButtons (const oq::LoginComponent& page)
{
    std::vector<juce::TextButton*> buttons;

    for (auto* child : page.getAccountComponent().getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);

    return buttons;
}

/** The captions of the buttons that show. */
inline std::vector<juce::String> visibleButtons (const oq::LoginComponent& page)
{
    std::vector<juce::String> captions;

    for (auto* button : accountButtons (page))
        if (button->isVisible())
            captions.push_back (button->getButtonText());

    return captions;
}

/** The button with that caption; fails the test when there is none. */
inline juce::TextButton& findButton (const oq::LoginComponent& page, const juce::String& caption)
{
    for (auto* button : accountButtons (page))
        if (button->getButtonText() == caption)
            return *button;

    ADD_FAILURE() << "no button " << caption;
    static juce::TextButton none;
    return none;
}

} // namespace oqtest
