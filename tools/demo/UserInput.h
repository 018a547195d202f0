#pragma once

#include <map>
#include <string>

typedef struct _XDisplay Display;

namespace oqdemo
{

/** The user's mouse and keyboard, played through the X server's XTest extension on
    $DISPLAY: the events reach windows exactly as a user's would. */
class UserInput
{
public:
    UserInput();
    ~UserInput();

    UserInput (const UserInput&) = delete;
    UserInput& operator= (const UserInput&) = delete;

    /** False without a display or without the XTest extension. */
    bool isAvailable() const { return display != nullptr; }

    /** Moves the pointer to (x, y) on the screen and clicks the left button there. */
    void click (int x, int y);

    /** Whether the window that has the keyboard focus is the one under the pointer. */
    bool focusIsUnderPointer() const;

    /** Types UTF-8 text key by key; a character that no key makes is bound to a spare key
        until this object goes. Control characters are typed as spaces. */
    void type (const std::string& text);

    void pressReturn();

private:
    Display* display = nullptr;
    std::map<unsigned long, unsigned char> borrowedKeys; // keysym -> key code

    unsigned char keyCodeFor (unsigned long keysym);
    void tapKey (unsigned long keysym);
};

} // namespace oqdemo
