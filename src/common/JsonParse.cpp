#include "common/JsonParse.h"

namespace oq
{

namespace
{

/** True when no array or object in `utf8` opens deeper than maxJsonNesting. Brackets
    inside strings do not count; a malformed text is left for the parser to refuse. */
bool nestingWithinLimit (const char* utf8)
{
    auto depth = 0;
    auto inString = false;

    for (auto* c = utf8; *c != 0; ++c)
    {
        if (inString)
        {
            if (*c == '\\' && c[1] != 0)
                ++c;
            else if (*c == '"')
                inString = false;
        }
        else if (*c == '"')
        {
            inString = true;
        }
        else if (*c == '[' || *c == '{')
        {
            if (++depth > maxJsonNesting)
                return false;
        }
        else if ((*c == ']' || *c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return true;
}

} // namespace

bool jsonNestsTooDeep (const juce::String& text)
{
    return ! nestingWithinLimit (text.toRawUTF8());
}

juce::Result parseJson (const juce::String& text, juce::var& result)
{
    result = juce::var();

    if (jsonNestsTooDeep (text))
        return juce::Result::fail ("JSON nested deeper than " + juce::String (maxJsonNesting) + " levels");

    return juce::JSON::parse (text, result);
}

juce::var parseJsonOrVoid (const juce::String& text)
{
    juce::var result;

    if (parseJson (text, result).failed())
        return {};

    return result;
}

} // namespace oq
