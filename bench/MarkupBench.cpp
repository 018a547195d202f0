// A description of 1 MB as the service writes one (paragraphs with bold words, links and
// list items): converted to the program's mark-up and split into styled pieces, against
// copying the text once; and shown in a message component (styled text and layout),
// against JUCE laying out the same text as one plain run.

#include "window/Markup.h"
#include "window/MessageComponent.h"

#include <benchmark/benchmark.h>

namespace
{
    const juce::String& description()
    {
        static const juce::String text = []
        {
            const juce::String paragraph ("The filter opens **slowly** while the envelope decays, so the pad brightens over the "
                                          "first two seconds; see [the guide](https://example.com/filter) for more. ");
            const juce::String item ("- a *softer* attack and a __longer__ release\n");
            juce::MemoryOutputStream out;

            while (out.getDataSize() < 1024 * 1024)
            {
                for (int i = 0; i < 4; ++i)
                    out << paragraph;

                out << "\n" << item << item << "\n";
            }

            return out.toString();
        }();

        return text;
    }

    void BM_DescriptionCopied (benchmark::State& state)
    {
        for (auto _ : state)
        {
            juce::String copy (description().toRawUTF8());
            benchmark::DoNotOptimize (copy.getCharPointer().getAddress());
        }
    }

    void BM_DescriptionMarkup (benchmark::State& state)
    {
        for (auto _ : state)
        {
            auto pieces = 0;
            oq::forEachMarkupPiece (oq::convertMarkdown (description()), [&pieces] (const juce::String&, bool) { ++pieces; });
            benchmark::DoNotOptimize (pieces);
        }
    }

    void BM_DescriptionRendered (benchmark::State& state)
    {
        oq::MessageComponent message ({}, false);
        message.setSize (456, 100);

        for (auto _ : state)
            message.setText (description());
    }

    void BM_DescriptionPlainLayout (benchmark::State& state)
    {
        const juce::AttributedString text (description());

        for (auto _ : state)
        {
            juce::TextLayout layout;
            layout.createLayout (text, 412.0f);
            benchmark::DoNotOptimize (layout.getHeight());
        }
    }
} // namespace

BENCHMARK (BM_DescriptionCopied)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DescriptionMarkup)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DescriptionRendered)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DescriptionPlainLayout)->Unit (benchmark::kMillisecond);
