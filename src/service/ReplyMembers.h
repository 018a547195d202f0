#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace oq
{

/*  Reading the members of a service reply into records, for the parse step of a typed
    request: a member of the wrong kind throws, and the typed layer then reports the
    reply as malformed. Call them on the thread that owns the reply value.
*/

/** The record held in the object member name. A member that is absent or not an object
    throws, so that a reply without its record never passes for a blank one. */
template <typename Record>
std::shared_ptr<Record> recordMember (const juce::var& reply, const char* name)
{
    const auto& member = reply[name];

    if (member.getDynamicObject() == nullptr)
        throw std::runtime_error (std::string ("reply member is not an object: ") + name);

    return Record::fromVar (member);
}

/** The records of the array member name, in array order. A member that is absent or
    not an array throws, as does any element that its parse rejects. */
template <typename Record>
std::vector<std::shared_ptr<Record>> listMember (const juce::var& reply, const char* name)
{
    const auto* elements = reply[name].getArray();

    if (elements == nullptr)
        throw std::runtime_error (std::string ("reply member is not an array: ") + name);

    std::vector<std::shared_ptr<Record>> records;
    records.reserve ((size_t) elements->size());

    for (const auto& element : *elements)
        records.push_back (Record::fromVar (element));

    return records;
}

} // namespace oq
