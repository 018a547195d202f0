/*
 * Turns the service records into the JSON objects that go over the wire and formats the current
 * time for them. Each toJson builds a new object from the record and leaves the record unchanged.
 * Optional model ids become members only when they hold a value, so an absent one is a missing
 * member and not a null.
 */
#include "ServiceRecords.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace oqfake
{

Json ModelRecord::toJson() const
{
    auto json = Json::object ({ { "id", id }, { "providerId", providerId }, { "providerModelId", providerModelId } });

    if (parentModelId)
        json.set ("parentModelId", *parentModelId);

    json.set ("name", name);
    return json;
}

Json UserRecord::toJson() const
{
    return Json::object ({ { "id", id }, { "firstname", firstname }, { "lastname", lastname }, { "imageUrl", imageUrl } });
}

Json RoundRecord::toJson() const
{
    auto json = Json::object ({ { "id", id },
                                { "parentRoundId", parentRoundId },
                                { "role", role },
                                { "prompt", prompt },
                                { "settings", settings },
                                { "description", description },
                                { "intent", intent } });

    if (orchestratorModelId)
        json.set ("orchestratorModelId", *orchestratorModelId);

    if (workerModelId)
        json.set ("workerModelId", *workerModelId);

    if (descriptionModelId)
        json.set ("descriptionModelId", *descriptionModelId);

    return json;
}

// productId, digest, schema and modificationSequence are not part of the answer.
Json ConversationRecord::toJson() const
{
    auto ids = Json::array();

    for (auto& roundId : roundIds)
        ids.push (roundId);

    return Json::object ({ { "id", id }, { "name", name }, { "intent", intent }, { "roundIds", ids }, { "modifiedAt", modifiedAt } });
}

// The two owner ids use snake case here, unlike the other records; the schema, its hash and the
// upload fields are left out.
Json DatasetRecord::toJson() const
{
    return Json::object ({ { "id", id },
                           { "user_id", userId },
                           { "product_id", productId },
                           { "name", name },
                           { "description", description },
                           { "url", url } });
}

std::string isoTimestampNow()
{
    const auto now = std::chrono::system_clock::now();
    // Both parts come from one clock reading, so the fraction belongs to its second: 1714558830123
    // ms leaves 123.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds> (now.time_since_epoch()).count() % 1000;
    const auto seconds = std::chrono::system_clock::to_time_t (now);

    std::tm utc {};
    // Fills the caller's own struct, where gmtime would share a static one between threads.
    gmtime_r (&seconds, &utc);

    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 print as 2024-05.
    std::snprintf (text, sizeof (text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                   utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int> (milliseconds));
    return text;
}

} // namespace oqfake
