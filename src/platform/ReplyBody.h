#pragma once

#include "platform/HttpStream.h"

namespace oq::platform
{

/** The largest reply body the library reads, in bytes.

    Far above any reply of the services (a page of conversations is well under a
    megabyte), yet small enough that six workers reading at once cannot exhaust the
    memory of the host they live in.
*/
inline constexpr juce::int64 maxReplyBodyBytes = 32 * 1024 * 1024;

/** A reply body as read by readReplyBody. */
struct ReplyBody
{
    juce::String text;
    bool tooLarge = false; ///< announced or grown past the limit; text is then empty
};

/** Reads the whole body of a connected stream, as it arrives, up to maxBytes: an
    announced length above it fails before anything is read or reserved, and a body
    that grows past it (an endless chunked reply) fails once it has. Whether the reply
    was cut short is the stream's isError(), as before. The reading thread. */
ReplyBody readReplyBody (HttpStream& stream, juce::int64 maxBytes = maxReplyBodyBytes);

} // namespace oq::platform
