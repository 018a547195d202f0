#pragma once

#include <string>
#include <vector>

namespace oqhost
{

/** The host's side of the string rule: texts handed to the library are malloc'ed here
    and must come back exactly once through freeHostString. Misuse is recorded, never
    crashes. Any thread. */
namespace HostStrings
{
    /** A copy of text that the library must free through freeHostString. */
    const char* make (const std::string& text);

    /** The freeString function the host passes to CreateAssistantServer. It scribbles
        over the text before freeing it, so a library that kept the pointer reads garbage. */
    void freeHostString (void* text);

    /** How many texts are out and not yet freed. */
    int outstanding();

    /** What went wrong: frees of unknown pointers and double frees. */
    std::vector<std::string> errors();
} // namespace HostStrings

} // namespace oqhost
