// A 5000-parameter schema through computeSchemaHash, against writing the same schema with
// JUCE's JSON writer and hashing the text with XXH3 alone.

#include "assistant/SchemaHash.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

namespace
{
    // Both benchmarks take their schema from schema(), so this one count sizes the work of each.
    constexpr int parameterCount = 5000;

    // Turns name and value pairs into a JSON object held by a juce::var. A name given twice would
    // keep only its last value, since setProperty replaces.
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* result = new juce::DynamicObject();

        for (const auto& member : members)
            result->setProperty (member.first, member.second);

        // The var takes a counted reference to the raw object, which is then deleted with the last
        // var that refers to it.
        return juce::var (result);
    }

    // Continuous controls, switches and choices, with the members a plug-in describes them by.
    juce::var parameterSchema (int index)
    {
        const auto title = "Parameter " + juce::String (index);
        const juce::var description ("Sets " + title.toLowerCase() + " of the voice; turn it up for more.");

        // The three kinds alternate: indices 0 to 4999 give 1667 numbers, 1667 booleans and 1666
        // choices.
        switch (index % 3)
        {
            case 0:
                return object ({ { "type", "number" }, { "title", title }, { "description", description },
                                 { "minimum", -24.0 }, { "maximum", 24.0 }, { "default", 0.0 }, { "units", "dB" } });
            case 1:
                return object ({ { "type", "boolean" }, { "title", title }, { "description", description },
                                 { "default", false } });
            default:
            {
                juce::Array<juce::var> choices;

                for (const auto* choice : { "sine", "saw", "square", "noise" })
                    choices.add (object ({ { "const", choice }, { "title", juce::String (choice).toUpperCase() } }));

                return object ({ { "title", title }, { "description", description }, { "anyOf", choices },
                                 { "default", "saw" } });
            }
        }
    }

    const juce::var& schema()
    {
        // Built on the first call only. Both benchmarks call schema() before their loop, so
        // building the tree is not timed.
        static const juce::var value = []
        {
            auto* properties = new juce::DynamicObject();

            // The full index keeps each name unique, so no parameter replaces another: index 6
            // becomes "osc2_param_6" and, as 6 % 3 is 0, a number.
            for (int index = 0; index < parameterCount; ++index)
                properties->setProperty ("osc" + juce::String (index % 4) + "_param_" + juce::String (index),
                                         parameterSchema (index));

            return object ({ { "type", "object" }, { "title", "Synth settings" },
                             { "properties", juce::var (properties) }, { "required", juce::Array<juce::var>() } });
        }();

        return value;
    }

    void BM_SchemaWriteAndXxh3Only (benchmark::State& state)
    {
        const auto& value = schema();

        for (auto _ : state)
        {
            // One line of text with at most 3 decimal places, so layout whitespace adds little to
            // what is written and hashed.
            const auto text = juce::JSON::toString (value, true, 3);
            const auto utf8 = text.toUTF8();
            // sizeInBytes counts the terminating zero, which is left out of the hash. The pointer
            // refers to the storage of text, so text has to live until the hash is done.
            benchmark::DoNotOptimize (XXH3_128bits (utf8.getAddress(), utf8.sizeInBytes() - 1));
        }
    }

    void BM_SchemaHash (benchmark::State& state)
    {
        const auto& value = schema();

        for (auto _ : state)
            benchmark::DoNotOptimize (oq::computeSchemaHash (value));
    }
} // namespace

// The table of figures looks both benchmarks up by function name, so a rename here has to be made
// there too. The unit affects only how times are reported.
BENCHMARK (BM_SchemaWriteAndXxh3Only)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SchemaHash)->Unit (benchmark::kMillisecond);
