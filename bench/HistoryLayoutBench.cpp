// The history page of 5000 conversations laid out again (a resize) while it is on the
// screen, against the same layout of the page off the desktop, where no X request can
// happen; and the page's entries made again while it shows. Needs an X display.

#include "BenchHost.h"
#include "RunScale.h"
#include "XlibAllocations.h"
#include "window/HistoryComponent.h"
#include "window/OqLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
    const char* const schemaJson = R"({"type": "object", "properties": {"gain": {"type": "number"}}})";
    const char* const defaultSettingsJson = R"({"gain": 0.5})";

    /** A signed-out assistant with many local conversations and its history page, on the
        desktop or not. */
    class HistoryPage
    {
    public:
        explicit HistoryPage (bool onScreen) : assistant (schemaJson, defaultSettingsJson)
        {
            server = dynamic_cast<oq::OqAssistantServer*> (assistant.server());

            if (server == nullptr)
                return;

            for (int i = 0, count = oqbench::scaledCount (5000, 200); i < count; ++i)
                server->startLocalConversation (false, "Sound " + juce::String (i), {}, false);

            page = std::make_unique<oq::HistoryComponent> (*server);
            page->setLookAndFeel (&lookAndFeel);
            page->sendLookAndFeelChange();
            page->setBounds (100, 100, 500, 466);

            if (onScreen)
            {
                page->addToDesktop (0);
                page->setVisible (true);

                for (int i = 0; i < 200 && ! page->isShowing(); ++i)
                {
                    oqbench::pumpPendingMessages();
                    juce::Thread::sleep (5);
                }
            }
        }

        ~HistoryPage()
        {
            if (page != nullptr)
                page->setLookAndFeel (nullptr);

            page.reset();
        }

        /** Null when the assistant could not be made or the page did not come on screen. */
        oq::HistoryComponent* get (bool onScreen) const
        {
            return page != nullptr && page->isShowing() == onScreen ? page.get() : nullptr;
        }

    private:
        oqhost::IgnoreXlibAllocations ignoreXlib; // first: the page's window is made in the constructor
        oqbench::BenchAssistant assistant;
        oq::OqLookAndFeel lookAndFeel;
        oq::OqAssistantServer* server = nullptr;
        std::unique_ptr<oq::HistoryComponent> page;
    };

    /** Runs step on a history page in the wanted state once per iteration, or skips
        without a display or such a page. */
    template <typename Step>
    void onHistoryPage (benchmark::State& state, bool onScreen, Step&& step)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("no X display");
            return;
        }

        const HistoryPage history (onScreen);
        auto* page = history.get (onScreen);

        if (page == nullptr)
        {
            state.SkipWithError ("no history page in the wanted state");
            return;
        }

        for (auto _ : state)
            step (*page);
    }

    void layOutAgain (benchmark::State& state, bool onScreen)
    {
        auto taller = false;

        onHistoryPage (state, onScreen, [&taller] (oq::HistoryComponent& page)
        {
            taller = ! taller;
            page.setSize (500, taller ? 467 : 466);
        });
    }

    void BM_HistoryLayoutOnScreen (benchmark::State& state)  { layOutAgain (state, true); }
    void BM_HistoryLayoutOffScreen (benchmark::State& state) { layOutAgain (state, false); }

    void BM_HistoryRebuildOnScreen (benchmark::State& state)
    {
        onHistoryPage (state, true, [] (oq::HistoryComponent& page) { page.updateEntries(); });
    }
} // namespace

BENCHMARK (BM_HistoryLayoutOnScreen)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HistoryLayoutOffScreen)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HistoryRebuildOnScreen)->Unit (benchmark::kMillisecond);
