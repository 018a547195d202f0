#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oq
{

class Auth;

/** The sign-in page shown while nobody is signed in. Message thread. */
class LoginComponent : public juce::Component
{
public:
    explicit LoginComponent (Auth& auth);
};

} // namespace oq
