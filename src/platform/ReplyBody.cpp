/*
 * Collects a reply in memory in chunks of at most 16384 bytes, checking the limit before each is
 * stored.
 */
#include "platform/ReplyBody.h"

namespace oq::platform
{

ReplyBody readReplyBody (HttpStream& stream, juce::int64 maxBytes)
{
    // An unknown length is -1 and passes; the loop then enforces the limit.
    if (stream.getTotalLength() > maxBytes)
        return { {}, true };

    juce::MemoryOutputStream body;
    char buffer[16384];

    for (;;)
    {
        const auto count = stream.read (buffer, (int) sizeof (buffer));

        if (count <= 0)
            break;

        if ((juce::int64) body.getDataSize() + count > maxBytes)
            return { {}, true };

        body.write (buffer, (size_t) count);
    }

    return { body.toString(), false };
}

} // namespace oq::platform
