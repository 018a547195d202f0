#pragma once

#include <juce_core/juce_core.h>

#include <unordered_set>

namespace oq
{

/** Appends each of the names that the target does not hold yet, in order, compared
    case-sensitively. Linear in both sizes: a full notice ring or a long list of
    modified parameters must not make the message thread search quadratically. */
template <typename NameSource>
void appendMissingNames (juce::StringArray& target, NameSource&& forEachName)
{
    std::unordered_set<juce::String> present (target.begin(), target.end());

    forEachName ([&] (const juce::String& name)
    {
        if (present.insert (name).second)
            target.add (name);
    });
}

inline void appendMissingNames (juce::StringArray& target, const juce::StringArray& names)
{
    appendMissingNames (target, [&names] (auto&& add)
    {
        for (const auto& name : names)
            add (name);
    });
}

} // namespace oq
