// A small plug-in host: loads liboq.so, creates the assistant's API object, runs the
// library's message loop for a moment and releases everything again.

#include "HostPump.h"
#include "OqLibrary.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    const char* libraryPath = argc > 1 ? argv[1] : OQ_LIBRARY_PATH;
    const oqhost::OqLibrary library (libraryPath);

    int minimum = 0, maximum = 0;
    library.getOqAbiVersionRange (&minimum, &maximum);
    std::printf ("liboq ABI versions %d to %d\n", minimum, maximum);

    auto* api = library.createApi (nullptr, maximum);

    if (api == nullptr)
    {
        std::fprintf (stderr, "CreateApi refused ABI version %d\n", maximum);
        return EXIT_FAILURE;
    }

    std::printf ("API object created; running the message loop\n");
    oqhost::pumpFor (library.pumpMessages, 500);

    library.releaseApi (api);
    const auto shutDown = oqhost::pumpUntilShutDown (library.pumpMessages);
    std::printf (shutDown ? "released; the library's GUI layer has shut down\n"
                          : "released, but the GUI layer did not shut down\n");
    return shutDown ? EXIT_SUCCESS : EXIT_FAILURE;
}
