/*
 * Converts the client's rounds to juce::var forms on the calling thread, in their given order, and
 * passes them with the callbacks to serviceops.
 */
#include "service/OqApi.h"

#include "assistant/ClientRound.h"
#include "service/ServiceOperations.h"

namespace oq
{

// Apart from the other operations, as the only one that needs the client's rounds.
void OqApi::postRounds (const juce::String& conversationId,
                        const juce::String& parentRoundId,
                        std::vector<std::shared_ptr<ClientRound>> rounds,
                        const std::optional<int>& orchestratorModelId,
                        const std::optional<int>& workerModelId,
                        RoundsCallback onSuccess,
                        ErrorCallback onError)
{
    juce::Array<juce::var> roundForms;

    for (const auto& round : rounds)
    {
        jassert (round != nullptr);

        // Where jassert compiles to nothing, a null entry is left out: three rounds with the
        // second null give two forms, first and third.
        if (round != nullptr)
            roundForms.add (round->toVar());
    }

    serviceops::postRounds (endpointsOf (*this), conversationId, parentRoundId, roundForms,
                            orchestratorModelId, workerModelId, std::move (onSuccess), std::move (onError));
}

} // namespace oq
