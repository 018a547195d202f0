#pragma once

#include "signin/Auth.h"
#include "window/AnimatedLogo.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

/** The sign-in page shown while nobody is signed in: the logo in an accent gradient, the
    introduction, a faint animated logo behind them, and the account area with the
    sign-in status and the one button that fits it. Outside the production environment
    the environment's name shows in red at the bottom. The page keeps no sign-in state:
    it shows what the Auth holds at each notification, also while another page shows.
    Message thread only; the Auth must outlive the page.
*/
class LoginComponent : public juce::Component,
                       public Auth::Listener
{
public:
    /** The status line and the four buttons, of which at most one shows. */
    class AccountComponent : public juce::Component,
                             public juce::Button::Listener
    {
    public:
        explicit AccountComponent (Auth& auth);

        /** Shows the Auth's error text with DISMISS, or else the state's status and
            button, and lays the area out for that text. */
        void updateStatus();

        void resized() override;
        void buttonClicked (juce::Button*) override;

        /** The bottom edge of the buttons as last laid out: the height the area needs. */
        int getLaidOutHeight() const { return signInButton.getBottom(); }

        const juce::Label& getStatusLabel() const { return statusLabel; }

    private:
        Auth& auth;
        juce::Label statusLabel;
        juce::TextButton signInButton { "SIGN IN" };
        juce::TextButton signOutButton { "SIGN OUT" };
        juce::TextButton cancelButton { "CANCEL" };
        juce::TextButton dismissButton { "DISMISS" };

        JUCE_DECLARE_NON_COPYABLE (AccountComponent)
    };

    /** The three paragraphs with a blank line between each. */
    static const juce::String introduction;

    explicit LoginComponent (Auth& auth);

    /** Stops listening to the Auth first. */
    ~LoginComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void authStateChanged() override;
    void authErrorChanged() override;

    const AccountComponent& getAccountComponent() const { return accountComponent; }
    const AnimatedLogo& getLogoAnimation() const { return logoAnimation; }
    const juce::Label& getEnvironmentLabel() const { return environmentLabel; }
    juce::Rectangle<int> getTextBox() const { return textBox; }
    juce::Rectangle<int> getLogoBox() const { return logoBox; }

private:
    void update();
    void paintLogo (juce::Graphics&, juce::Colour accent) const;

    Auth& auth;
    AccountComponent accountComponent;
    AnimatedLogo logoAnimation;
    juce::Label environmentLabel;
    juce::Rectangle<int> textBox;
    juce::Rectangle<int> logoBox;
    juce::Path logoOutline; // empty when the artwork cannot be read

    JUCE_DECLARE_NON_COPYABLE (LoginComponent)
};

} // namespace oq
