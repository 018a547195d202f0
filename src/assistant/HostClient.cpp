/*
 * Passes calls to the host's AssistantClient one at a time and parses the JSON texts it returns.
 * Each call holds a ScopedLock from the null check to its end, so detach cannot clear the client
 * halfway through. ScopedLock also records the holding thread, which isHeldByCurrentThread
 * compares without taking the lock.
 */
#include "assistant/HostClient.h"

#include "assistant/HostText.h"

namespace oq
{

HostClient::ScopedLock::ScopedLock (HostClient& o) : owner (o)
{
    owner.lock.lock();

    // Only the outermost lock records the thread; a nested call just raises the depth, which is
    // touched only under the lock.
    if (owner.lockDepth++ == 0)
        owner.lockOwner = std::this_thread::get_id();
}

HostClient::ScopedLock::~ScopedLock()
{
    // Cleared before unlocking; afterwards it could wipe the id the next holder has just stored.
    if (--owner.lockDepth == 0)
        owner.lockOwner = std::thread::id();

    owner.lock.unlock();
}

HostClient::HostClient (AssistantClient* c, void (*f) (void*))
    : client (c), freeString (f)
{
}

juce::var HostClient::getCurrentSettings()
{
    return readJson (&AssistantClient::getCurrentSettings);
}

juce::var HostClient::getPresetList()
{
    return readJson (&AssistantClient::getPresetList);
}

void HostClient::applySettings (const juce::var& settings, bool isReset)
{
    const ScopedLock guard (*this);

    if (client != nullptr)
        client->applySettings (juce::JSON::toString (settings, false, 15).toRawUTF8(), isReset);
}

void HostClient::loadPreset (const juce::String& presetId)
{
    const ScopedLock guard (*this);

    if (client != nullptr)
        client->loadPreset (presetId.toRawUTF8());
}

void HostClient::assistantVisibilityChanged()
{
    const ScopedLock guard (*this);

    if (client != nullptr)
        client->assistantVisibilityChanged();
}

void HostClient::detach()
{
    const ScopedLock guard (*this);
    client = nullptr;
}

bool HostClient::isHeldByCurrentThread() const
{
    return lockOwner.load() == std::this_thread::get_id();
}

juce::var HostClient::readJson (const char* (AssistantClient::*read)())
{
    const ScopedLock guard (*this);

    if (client == nullptr)
        return {};

    const auto* text = (client->*read)();

    if (text == nullptr)
        return {};

    // Parsed into a value of its own first, because text is invalid once freed.
    auto result = jsonFromHost (text);

    if (freeString != nullptr)
        freeString (const_cast<char*> (text));

    return result;
}

} // namespace oq
