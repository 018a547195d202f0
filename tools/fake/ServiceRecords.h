#pragma once

#include "FakeJson.h"

#include <optional>
#include <string>
#include <vector>

namespace oqfake
{

/** The records the assistant and account services keep, each with its wire shape. */

struct ModelRecord
{
    int id = 0;
    int providerId = 0;
    std::string providerModelId;
    std::optional<int> parentModelId;   ///< left out of the JSON when empty
    std::string name;

    Json toJson() const;
};

struct UserRecord
{
    std::string id;
    std::string firstname;
    std::string lastname;
    std::string imageUrl;

    Json toJson() const;
};

struct RoundRecord
{
    std::string id;
    std::string parentRoundId;
    std::string role;
    std::string prompt;
    Json settings;
    std::string description;
    std::string intent;
    std::optional<int> orchestratorModelId;  ///< left out of the JSON when empty
    std::optional<int> workerModelId;
    std::optional<int> descriptionModelId;

    Json toJson() const;
};

struct ConversationRecord
{
    std::string id;
    std::string name;
    std::string intent;
    std::vector<std::string> roundIds;
    std::string modifiedAt;             ///< ISO 8601 with milliseconds, UTC
    std::string productId;
    std::string digest;
    Json schema;
    long long modificationSequence = 0; ///< orders the listing, newest first

    Json toJson() const;
};

struct DatasetRecord
{
    std::string id;
    std::string userId;
    std::string productId;
    std::string name;
    std::string description;
    Json schema;
    std::string schemaHash;
    std::string url;
    std::string uploadQuery;             ///< the query the PUT must carry, byte for byte
    std::optional<std::string> uploadedContent;

    Json toJson() const;
};

/** The current time as "2024-05-01T10:20:30.123Z". */
std::string isoTimestampNow();

} // namespace oqfake
