#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace oq
{

/** The failure of a web-service operation: the HTTP status when a reply of another
    status than the expected one arrived (or the expected one could not be read), the
    service's error code when its reply carried one, and a text for people. Called on
    the message thread. */
using ErrorCallback = std::function<void (std::optional<int> httpStatus,
                                          std::optional<int> errorCode,
                                          const juce::String& message)>;

} // namespace oq
