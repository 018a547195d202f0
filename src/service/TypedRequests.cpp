/*
 * Reads the error text and the error code out of a failed reply, with a fallback when it has
 * neither.
 */
#include "service/TypedRequests.h"

namespace oq
{

juce::String apiErrorMessage (int status, const juce::var& reply)
{
    if (reply.getDynamicObject() != nullptr)
    {
        for (const auto* key : { "errorMessage", "message", "error" })
        {
            // The order of the keys decides: with both "message" and "error" filled, "message"
            // wins.
            const auto text = reply.getProperty (key, {}).toString();

            if (text.isNotEmpty())
                return text;
        }
    }

    return "HTTP " + juce::String (status) + " with no details from the server";
}

std::optional<int> apiErrorCode (const juce::var& reply)
{
    if (auto* object = reply.getDynamicObject(); object != nullptr && object->hasProperty ("errorCode"))
        return static_cast<int> (object->getProperty ("errorCode"));

    return std::nullopt;
}

} // namespace oq
