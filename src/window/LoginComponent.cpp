/*
 * Shows the sign-in page and keeps its account area in step with Auth. A button click just calls
 * Auth; the change comes back through the listener callbacks to update, which picks the status
 * text and button and then lays out the page again. The order matters because the area's height
 * follows from the wrapped status text, and the page places the area by that height.
 */
#include "window/LoginComponent.h"

#include "window/ColourLookup.h"
#include "window/OqLookAndFeel.h"
#include "window/Palette.h"
#include "window/WrappedTextHeight.h"

#include <OqResources.h>

namespace oq
{
namespace
{
    constexpr int buttonWidth = 80;
    constexpr int buttonHeight = 20;
    constexpr int buttonGap = 16;

    /** Error texts carry what the browser or the login server sent: the one-line label
        shows control characters as blanks. */
    juce::String withoutControlCharacters (const juce::String& text)
    {
        juce::String shown;
        shown.preallocateBytes (text.getNumBytesAsUTF8());

        // Each control character becomes one blank, so a line break or tab still separates the
        // words around it.
        for (auto c : text)
            shown += (c < 0x20 || c == 0x7f) ? (juce::juce_wchar) ' ' : c;

        return shown;
    }
} // namespace

const juce::String LoginComponent::introduction =
    "O.Q. is a human language interface for music production.\n\n"
    "A tool that allows you to control VST, AU, and AAX plug-ins naturally in the language you already know.\n\n"
    "Helping people of all skill levels produce music in an engaging way with real, professional, tools.";

//==============================================================================
LoginComponent::AccountComponent::AccountComponent (Auth& authToUse)
    : auth (authToUse)
{
    addAndMakeVisible (statusLabel);
    statusLabel.setJustificationType (juce::Justification::centred);
    setTextWraps (statusLabel);
    statusLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    for (auto* button : { &signInButton, &signOutButton, &cancelButton, &dismissButton })
    {
        // Added hidden: updateStatus decides which button shows.
        addChildComponent (*button);
        button->addListener (this);
    }

    updateStatus();
}

void LoginComponent::AccountComponent::updateStatus()
{
    // All are hidden first, so the button of the previous state cannot stay behind; each case
    // below then shows at most one.
    for (auto* button : { &signInButton, &signOutButton, &cancelButton, &dismissButton })
        button->setVisible (false);

    juce::String status;

    // An error takes precedence over the state: its text and the dismiss button show until Auth no
    // longer reports it, and then the state's own text returns.
    if (auth.getLastError().isNotEmpty())
    {
        status = withoutControlCharacters (auth.getLastError());
        dismissButton.setVisible (true);
    }
    else
    {
        switch (auth.getState())
        {
            case Auth::State::signedOut:
                status = "Sign in to your account to use O.Q.";
                signInButton.setVisible (true);
                break;

            case Auth::State::signingIn:
                status = "Signing in...";
                cancelButton.setEnabled (true);
                cancelButton.setVisible (true);
                break;

            case Auth::State::signedIn:
                status = "Signed in";
                break;

            case Auth::State::signingOut:
                status = "Signing out...";
                signOutButton.setEnabled (false);
                signOutButton.setVisible (true);
                break;
        }
    }

    statusLabel.setText (status, juce::dontSendNotification);

    // The page sizes this area from the buttons' place, so lay out for the new text now.
    resized();
}

void LoginComponent::AccountComponent::resized()
{
    const auto w = getWidth();
    // Measured in the font it is drawn with, so that a long error shows whole, wrapped.
    const auto c = labelHeightFor (statusLabel, w);

    statusLabel.setBounds (0, 0, w, c);

    // The buttons share one place, as no two show together. At a width of 400 that is x 160, 16
    // pixels below the status text, however many lines it wraps to.
    for (auto* button : { &signInButton, &signOutButton, &cancelButton, &dismissButton })
        button->setBounds ((w - buttonWidth) / 2, c + buttonGap, buttonWidth, buttonHeight);
}

void LoginComponent::AccountComponent::buttonClicked (juce::Button* button)
{
    // Each call notifies the page, which brings this area up to date.
    if (button == &signInButton)
        auth.signIn();
    else if (button == &signOutButton)
        auth.signOut (true);
    else if (button == &cancelButton)
        auth.cancelSignIn();
    else if (button == &dismissButton)
        auth.clearError();
}

//==============================================================================
LoginComponent::LoginComponent (Auth& authToUse)
    : auth (authToUse), accountComponent (authToUse)
{
    // If the image data gives no drawable, the outline stays empty and paintLogo draws nothing.
    if (const auto logo = juce::Drawable::createFromImageData (resources::OQLogo_svg, (size_t) resources::OQLogo_svgSize))
        logoOutline = logo->getOutlineAsPath();

    // Only the highlight sweep of the animation shows, faintly.
    addAndMakeVisible (logoAnimation);
    logoAnimation.setColour (OqLookAndFeel::logoColourId, juce::Colours::transparentBlack);
    logoAnimation.setAlpha (0.2f);

    addAndMakeVisible (accountComponent);

    // Outside production the page names its environment in red. In production the label is never
    // added as a child, so placing it in resized has no visible effect.
    if (auth.getEnvironment() != "production")
    {
        addAndMakeVisible (environmentLabel);
        environmentLabel.setText (auth.getEnvironment(), juce::dontSendNotification);
        environmentLabel.setJustificationType (juce::Justification::centred);
        environmentLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        environmentLabel.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
    }

    // Registered last, so a callback finds the page's children set up.
    auth.addListener (this);
}

LoginComponent::~LoginComponent()
{
    auth.removeListener (this);
}

void LoginComponent::authStateChanged()
{
    update();
}

void LoginComponent::authErrorChanged()
{
    update();
}

void LoginComponent::update()
{
    // The status comes first: resized reads the account area's height, which depends on the new
    // text.
    accountComponent.updateStatus();
    resized();
}

void LoginComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto animationWidth = 4 * w / 5;
    logoAnimation.setBounds ((w - animationWidth) / 2, 0, animationWidth, h);

    // The logo box ends at h / 3 - 38, which leaves 16 pixels above the introduction.
    logoBox = { (w - 180) / 2, h / 3 - 98, 180, 60 };

    // Narrow pages keep 16 pixels free on each side. The two rules meet without a jump: 431 gives
    // 399 and 432 gives 400.
    const auto textWidth = w < 432 ? w - 32 : 400;
    textBox = { (w - textWidth) / 2, h / 3 - 22, textWidth, 120 };

    // Laid out at the new width first, so that its height fits the status at that width.
    accountComponent.setSize (w, accountComponent.getHeight());
    // Centred, but never over the introduction: at the default 466 px the centre would
    // put the status line on its last paragraph.
    const auto accountHeight = accountComponent.getLaidOutHeight();
    // At a height of 466 the introduction ends at 155 - 22 + 120 = 253. An account area 60 high
    // would be centred at 203, so it starts at 253 instead.
    accountComponent.setBounds (0, juce::jmax ((h - accountHeight) / 2, textBox.getBottom()), w, accountHeight);

    environmentLabel.setBounds (0, h - 40, w, 40);
}

void LoginComponent::paint (juce::Graphics& g)
{
    // Filled before the look and feel is checked, so the page has its background under any look
    // and feel. The logo and text need OqLookAndFeel, which supplies the font.
    g.fillAll (lookUpColour (*this, OqLookAndFeel::loginBackgroundColourId, false));

    auto* oqLookAndFeel = dynamic_cast<OqLookAndFeel*> (&getLookAndFeel());

    if (oqLookAndFeel == nullptr)
        return;

    paintLogo (g, Palette::accent);

    g.setColour (Palette::accent.withAlpha (0.8f));
    g.setFont (oqLookAndFeel->getRegularFont().withHeight (12.0f));
    // Ten lines of 12 pixels fill the box's height of 120.
    g.drawFittedText (introduction, textBox, juce::Justification::centredTop, 10, 0.0f);
}

void LoginComponent::paintLogo (juce::Graphics& g, juce::Colour accent) const
{
    if (logoOutline.isEmpty())
        return;

    // Each paint fits a fresh copy, so the stored outline keeps its own coordinates and can be
    // fitted again after the page is resized.
    auto fitted = logoOutline;
    const auto box = logoBox.toFloat();
    fitted.applyTransform (fitted.getTransformToScaleToFit (box, true, juce::Justification::centred));

    const juce::Graphics::ScopedSaveState saved (g);
    // The outline becomes the clip region, so filling the plain box below colours just the logo's
    // shape. The saved state restores the caller's clip and fill on return.
    g.reduceClipRegion (fitted);
    // The gradient spans the box and not the fitted outline: a wide logo that leaves room above
    // and below shows just the middle part of the colour range.
    g.setGradientFill (juce::ColourGradient::vertical (accent, box.getY(), accent.darker (0.6f), box.getBottom()));
    g.fillRect (logoBox);
}

} // namespace oq
