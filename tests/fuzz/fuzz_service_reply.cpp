// A reply of the assistant or account service, read as the typed requests read it: the
// JSON parse, then every record and every member the operations take from a reply.

#include "FuzzInput.h"

#include "common/JsonParse.h"
#include "service/ReplyMembers.h"
#include "service/ServiceRecords.h"
#include "service/TypedRequests.h"

#include <stdexcept>

namespace
{
/** A record parse as the typed layer guards it: a wrong shape throws and is reported. */
template <typename Parse>
void guarded (Parse&& parse)
{
    try
    {
        parse();
    }
    catch (const std::exception&)
    {
    }
}

template <typename Record>
void readAsRecordAndMembers (const juce::var& reply, const char* recordName, const char* listName)
{
    guarded ([&] { Record::fromVar (reply); });
    guarded ([&] { oq::recordMember<Record> (reply, recordName); });
    guarded ([&] { oq::listMember<Record> (reply, listName); });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::var reply;
    oq::parseJson (oqfuzz::textOf (data, size), reply);

    readAsRecordAndMembers<oq::Conversation> (reply, "conversation", "conversations");
    readAsRecordAndMembers<oq::Round> (reply, "round", "rounds");
    readAsRecordAndMembers<oq::PlanEntry> (reply, "plan", "plan");
    readAsRecordAndMembers<oq::Model> (reply, "model", "models");
    readAsRecordAndMembers<oq::User> (reply, "user", "users");
    readAsRecordAndMembers<oq::Dataset> (reply, "dataset", "datasets");

    oq::apiErrorMessage (400, reply);
    oq::apiErrorCode (reply);
    return 0;
}
