/*
 * Implements the functions through which a host creates and releases the API object and its
 * assistant servers. A host can ask for the version range, creates an OqApi with a version inside
 * it, passes that handle when it creates servers, and gives each object back through its release
 * function. OqApi handles go through LiveApiHandles, which turns a raw pointer into a strong
 * reference or null. The create and release functions do their work inside exception barriers, and
 * a creation that throws gives null.
 */
#include "assistant/OqAssistantServer.h"
#include "common/ExceptionBarrier.h"
#include "service/LiveApiHandles.h"
#include "service/OqApi.h"

#include "BuiltInSettings.h"

#include <liboq.h>

#include <string>

namespace oq
{
namespace
{
    // Both ends are included: CreateApi takes 2, 3 and 4, and answers 1 or 5 with null before
    // anything is made.
    constexpr int minimumAbiVersion = 2;
    constexpr int maximumAbiVersion = 4;

    // Configuration values are plain ASCII: each byte becomes one character, built in
    // one pass (appending to a juce::String one character at a time is quadratic).
    juce::String bytesToString (const char* text)
    {
        if (text == nullptr)
            return {};

        std::u32string characters;

        // Read as unsigned, because a negative char would widen to a huge number. As it is, the
        // byte 0xE9 becomes the character U+00E9 and is not taken as part of a UTF-8 sequence.
        for (auto* byte = reinterpret_cast<const unsigned char*> (text); *byte != 0; ++byte)
            characters.push_back (*byte);

        // The cast relies on char32_t and juce_wchar both being 32 bits wide.
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (characters.c_str())),
                             characters.size());
    }

    OqApi::Settings settingsFrom (const ApiConfig* config)
    {
        // The built-in values are used all together or not at all: a null field in a given config
        // becomes an empty string, not the built-in value.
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
    // Either pointer may be null when the caller wants only the other end.
    if (minimum != nullptr)
        *minimum = minimumAbiVersion;

    if (maximum != nullptr)
        *maximum = maximumAbiVersion;
}

OqApi* CreateApi (const ApiConfig* config, int abiVersion)
{
    if (abiVersion < minimumAbiVersion || abiVersion > maximumAbiVersion)
        return nullptr;

    // A worker thread that cannot start, or memory that runs out, is a null handle.
    return returnOnException<OqApi*> (nullptr, [config]
    {
        // The host gets a bare pointer; the reference that keeps the object alive is stored by add
        // and lasts until ReleaseApi.
        return LiveApiHandles::add (std::make_shared<OqApi> (settingsFrom (config)));
    });
}

void ReleaseApi (OqApi* api)
{
    // The last reference may go here, running the destructor on this thread.
    stopExceptions ([api] { LiveApiHandles::release (api); });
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
    return returnOnException<AssistantServer*> (nullptr, [&]
    {
        // The strong reference from find lasts until create returns, so a ReleaseApi on another
        // thread cannot destroy the OqApi meanwhile. For an unknown or released handle, create
        // receives null.
        const auto server = OqAssistantServer::create (LiveApiHandles::find (api),
                                                       { productId, datasetUserId, parameterSchemaJson, systemMessage, defaultSettingsJson },
                                                       freeString,
                                                       client);
        return server.get();
    });
}

void ReleaseAssistantServer (AssistantServer* server)
{
    stopExceptions ([server] { OqAssistantServer::release (server); });
}

} // namespace oq
