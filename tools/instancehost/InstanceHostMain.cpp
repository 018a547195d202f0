// oq-instance-host: one plug-in instance's session and settings, driven at random.
//
// usage: oq-instance-host SIGN-IN-URL SLOT SEED
//
// Uses the settings folder of XDG_CONFIG_HOME and the environment "soak". On its message
// thread it asks for the bearer header (which renews a token about to expire), signs out
// now and then, and counts its own settings key "instance-SLOT" up, saving each change at
// once. Every outcome is one line on standard output:
//   bearer <access token>     a request would carry this token
//   refused <reason>          a request got no token
//   signedout                 it signed out
//   saved <count>             the file holds this count under its key
// Commands on standard input, one a line: "calm" stops the random actions after one more
// save; "renew" forces a
// renewal and answers "renewed <access token>" or "refused <reason>"; "quit" ends it.

#include "HostPump.h"
#include "assistant/SettingsFile.h"
#include "platform/HostLoop.h"
#include "service/RAIIJuceGUI.h"
#include "service/RequestScheduler.h"
#include "signin/Auth.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

namespace
{
    void say (const juce::String& line)
    {
        const auto text = (line + "\n").toStdString();
        [[maybe_unused]] const auto written = ::write (STDOUT_FILENO, text.data(), text.size());
    }

    juce::String tokenOf (const juce::String& header)
    {
        return header.fromFirstOccurrenceOf ("Bearer ", false, false).trim();
    }

    /** The lines that arrived on standard input since the last call. */
    juce::StringArray readCommands (std::string& pending, bool& inputEnded)
    {
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        char buffer[256];

        while (! inputEnded && ::poll (&input, 1, 0) > 0)
        {
            const auto got = ::read (STDIN_FILENO, buffer, sizeof (buffer));

            if (got <= 0)
                inputEnded = true;
            else
                pending.append (buffer, (std::size_t) got);
        }

        juce::StringArray lines;

        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            lines.add (juce::String (pending.substr (0, end)));
            pending.erase (0, end + 1);
        }

        return lines;
    }

    class Instance
    {
    public:
        Instance (const juce::String& signInUrl, int slotNumber, unsigned seed)
            : auth (std::make_shared<oq::Auth> (scheduler, signInUrl, "soak-client", "soak")),
              key ("instance-" + juce::String (slotNumber)),
              random (seed)
        {
            count = settings.getIntValue (key, 0);
        }

        ~Instance() { scheduler->shutdown (10000); }

        /** False once told to quit. */
        bool step()
        {
            for (const auto& command : readCommands (pendingInput, inputEnded))
            {
                if (command == "quit")
                    return false;

                if (command == "calm")
                {
                    calm = true;
                    savePreference();
                }
                else if (command == "renew")
                    renew();
            }

            if (inputEnded)
                return false;

            if (! calm && juce::Time::getMillisecondCounter() >= nextAction)
                act();

            return true;
        }

    private:
        std::shared_ptr<RAIIJuceGUI> gui = GuiLifetimeHolder::get();
        std::shared_ptr<oq::RequestScheduler> scheduler = std::make_shared<oq::RequestScheduler> (2);
        std::shared_ptr<oq::Auth> auth;
        oq::SettingsFile settings { oq::SettingsFile::getDefaultFile() };
        juce::String key;
        int count = 0;
        std::mt19937 random;
        std::string pendingInput;
        bool inputEnded = false;
        bool calm = false;
        juce::uint32 nextAction = 0;

        void act()
        {
            const auto choice = std::uniform_int_distribution<int> (0, 99) (random);

            if (choice < 70)
                auth->onceAuthenticated ([] (const juce::String& header) { say ("bearer " + tokenOf (header)); },
                                         [] (const juce::String& reason) { say ("refused " + reason); });
            else if (choice < 71)
            {
                auth->signOut (false);
                say ("signedout");
            }
            else
                savePreference();

            nextAction = juce::Time::getMillisecondCounter() + (juce::uint32) std::uniform_int_distribution<int> (20, 300) (random);
        }

        void savePreference()
        {
            settings.setValue (key, count + 1);

            if (settings.saveChanges())
                say ("saved " + juce::String (++count));
        }

        void renew()
        {
            auth->reauthenticate ([weakAuth = std::weak_ptr<oq::Auth> (auth)]
                                  {
                                      // The renewed session is adopted before this runs.
                                      if (auto held = weakAuth.lock())
                                          held->onceAuthenticated ([] (const juce::String& header) { say ("renewed " + tokenOf (header)); },
                                                                   [] (const juce::String& reason) { say ("refused " + reason); });
                                  },
                                  [] (const juce::String& reason) { say ("refused " + reason); });
        }
    };
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        say ("usage: oq-instance-host SIGN-IN-URL SLOT SEED");
        return 2;
    }

    {
        Instance instance (argv[1], std::atoi (argv[2]), (unsigned) std::strtoul (argv[3], nullptr, 10));

        while (instance.step())
            oq::platform::pumpMessages (10);
    }

    oqhost::pumpUntilShutDown (&oq::platform::pumpMessages);
    return 0;
}
