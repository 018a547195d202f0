#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace oqtest
{

/** Holds the X display's clipboard for this process while it lives: test processes
    beside each other on one display would otherwise read each other's copied text.
    Every test that writes or reads the clipboard takes it first. */
class ClipboardLock
{
public:
    ClipboardLock()
        : descriptor (::open (lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (descriptor >= 0)
            ::flock (descriptor, LOCK_EX);
    }

    ~ClipboardLock()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    ClipboardLock (const ClipboardLock&) = delete;
    ClipboardLock& operator= (const ClipboardLock&) = delete;

private:
    static std::string lockPath()
    {
        std::string display = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "";

        for (auto& c : display)
            if (c == '/' || c == ':')
                c = '_';

        return "/tmp/oq-x-clipboard" + display + ".lock";
    }

    int descriptor;
};

} // namespace oqtest
