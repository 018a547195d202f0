#include "assistant/OqAssistantServer.h"
#include "service/LiveApiHandles.h"
#include "service/OqApi.h"

#include "BuiltInSettings.h"

#include <liboq.h>

namespace oq
{
namespace
{
    constexpr int minimumAbiVersion = 2;
    constexpr int maximumAbiVersion = 4;

    // Configuration values are plain ASCII: each byte becomes one character.
    juce::String bytesToString (const char* text)
    {
        juce::String result;

        if (text != nullptr)
            for (auto* byte = reinterpret_cast<const unsigned char*> (text); *byte != 0; ++byte)
                result += (juce::juce_wchar) *byte;

        return result;
    }

    OqApi::Settings settingsFrom (const ApiConfig* config)
    {
        if (config == nullptr)
            return { builtin::assistantApiUrl, builtin::accountApiUrl, builtin::signInUrl,
                     builtin::clientId, builtin::environment };

        return { bytesToString (config->assistantApiUrl), bytesToString (config->accountApiUrl),
                 bytesToString (config->signInUrl), bytesToString (config->clientId),
                 bytesToString (config->environment) };
    }
} // namespace

void GetOqAbiVersionRange (int* minimum, int* maximum)
{
    if (minimum != nullptr)
        *minimum = minimumAbiVersion;

    if (maximum != nullptr)
        *maximum = maximumAbiVersion;
}

OqApi* CreateApi (const ApiConfig* config, int abiVersion)
{
    if (abiVersion < minimumAbiVersion || abiVersion > maximumAbiVersion)
        return nullptr;

    return LiveApiHandles::add (std::make_shared<OqApi> (settingsFrom (config)));
}

void ReleaseApi (OqApi* api)
{
    // The last reference may go here, running the destructor on this thread.
    LiveApiHandles::release (api);
}

AssistantServer* CreateAssistantServer (OqApi* api,
                                        const char* productId,
                                        const char* datasetUserId,
                                        const char* parameterSchemaJson,
                                        const char* systemMessage,
                                        const char* defaultSettingsJson,
                                        void (*freeString) (void*),
                                        AssistantClient* client)
{
    const auto server = OqAssistantServer::create (LiveApiHandles::find (api),
                                                   { productId, datasetUserId, parameterSchemaJson, systemMessage, defaultSettingsJson },
                                                   freeString,
                                                   client);
    return server.get();
}

void ReleaseAssistantServer (AssistantServer* server)
{
    OqAssistantServer::release (server);
}

} // namespace oq
