#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace oq
{

/** Holds shared records of one type by their id as text (a numeric id in decimal).

    T is a record with a member id of type juce::String or int. There is no eviction and
    no age: a record stays until the cache goes or a record with the same id replaces it,
    and get never asks the service. Message thread only; no lock is taken.
*/
template <typename T>
class ObjectCache
{
public:
    ObjectCache() = default;
    virtual ~ObjectCache() = default;

    /** Stores each record in order under its id, replacing what that id held, so the
        last of several records with one id wins. Null entries are skipped. */
    void insertObjects (const std::vector<std::shared_ptr<T>>& records)
    {
        for (const auto& record : records)
        {
            jassert (record != nullptr);

            if (record != nullptr)
                objects[juce::String (record->id)] = record;
        }
    }

    /** The record stored under id, or null. */
    std::shared_ptr<T> get (const juce::String& id) const
    {
        const auto found = objects.find (id);
        return found != objects.end() ? found->second : nullptr;
    }

    /** The record stored under id written in decimal, or null. */
    std::shared_ptr<T> get (int id) const
    {
        return get (juce::String (id));
    }

private:
    std::unordered_map<juce::String, std::shared_ptr<T>> objects;

    JUCE_DECLARE_NON_COPYABLE (ObjectCache)
};

} // namespace oq
