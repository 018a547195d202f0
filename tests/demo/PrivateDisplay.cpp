/*
 * Starts an X server, learns its display number through a pipe, then starts a window manager on
 * that display and polls until it announces itself. Each step needs the one before it, so a
 * failure on the way leaves `ready` false.
 */
#include "PrivateDisplay.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace oqtest
{

namespace
{
    /** Whether a window manager announces itself on the display (JUCE needs its atoms). */
    bool windowManagerRuns (const std::string& displayEntry)
    {
        int output[2];

        if (::pipe2 (output, O_CLOEXEC) != 0)
            return false;

        ChildProcess query ({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }, { displayEntry }, { { output[1], STDOUT_FILENO } });
        ::close (output[1]);
        // The parent's copy of the write end must be closed before this read, or the pipe would
        // never report its end.
        const auto answer = readUntilEnd (output[0], 5000);
        ::close (output[0]);
        return query.waitForExit() == 0 && answer.find ("window id") != std::string::npos;
    }
} // namespace

PrivateDisplay::PrivateDisplay()
{
    int numberPipe[2];

    if (::pipe2 (numberPipe, O_CLOEXEC) != 0)
        return;

    // Xvfb writes the number it chose and a line break once it accepts clients, then closes the descriptor.
    constexpr int numberDescriptor = 3;
    server = std::make_unique<ChildProcess> (std::vector<std::string> { "Xvfb", "-displayfd", std::to_string (numberDescriptor), "-screen", "0",
                                                                        "1280x1024x24", "-nolisten", "tcp" },
                                             std::vector<std::string> {}, std::vector<std::pair<int, int>> { { numberPipe[1], numberDescriptor } });
    ::close (numberPipe[1]);
    const auto number = readUntilEnd (numberPipe[0], 20000);
    ::close (numberPipe[0]);

    // At least one digit and the line break are needed, so an empty or cut-off answer ends here.
    if (number.size() < 2 || number.back() != '\n')
        return;

    // Drops the line break: "99\n" gives "DISPLAY=:99".
    displayEntry = "DISPLAY=:" + number.substr (0, number.size() - 1);
    windowManager = std::make_unique<ChildProcess> (std::vector<std::string> { "openbox" }, std::vector<std::string> { displayEntry });

    // At most 100 tries with 100 ms pauses: about ten seconds, plus the queries' own time.
    for (int attempt = 0; attempt < 100 && ! ready; ++attempt)
    {
        ready = windowManagerRuns (displayEntry);

        if (! ready)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

} // namespace oqtest
