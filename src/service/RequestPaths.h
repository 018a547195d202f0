#pragma once

#include <juce_core/juce_core.h>

namespace oq
{

/*  Outside values (ids, the product id, the digest, the paging link) that go into a
    request path are percent-encoded, so that none of them can change the route or the
    query. Letters, digits and "_-.~" stay as they are, so ordinary ids are sent
    unchanged. Pure functions; any thread.
*/

/** text as one path segment. A segment of dots alone is encoded too, so that it cannot
    step up the path. */
juce::String pathSegment (const juce::String& text);

/** text as the value of one query parameter. */
juce::String queryValue (const juce::String& text);

} // namespace oq
