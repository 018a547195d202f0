#pragma once

#include <liboq.h>

#include <string>

namespace oqhost
{

/** liboq.so loaded with dlopen, and its exported functions. The library is never
    unloaded: JUCE's static objects and a pending deferred shutdown outlive the host's
    use of it. */
struct OqLibrary
{
    explicit OqLibrary (const std::string& path);

    decltype (&oq::GetOqAbiVersionRange) getOqAbiVersionRange = nullptr;
    decltype (&oq::CreateApi) createApi = nullptr;
    decltype (&oq::ReleaseApi) releaseApi = nullptr;
    decltype (&oq::CreateAssistantServer) createAssistantServer = nullptr;
    decltype (&oq::ReleaseAssistantServer) releaseAssistantServer = nullptr;
    decltype (&oq::OqPumpMessages) pumpMessages = nullptr;
    decltype (&oq::OqGetMessageFds) getMessageFds = nullptr;

    void* handle = nullptr;
};

} // namespace oqhost
