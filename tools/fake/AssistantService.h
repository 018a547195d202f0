#pragma once

#include "AssistantWriter.h"
#include "IdGenerator.h"
#include "RecordedRequest.h"
#include "Reply.h"
#include "ServiceRecords.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace oqfake
{

/** A past conversation that the service shows for every product and digest it has not seen yet. */
struct ConversationTemplate
{
    std::string name;
    std::string intent;
    std::vector<RoundRecord> rounds;    ///< ids and parents are assigned when instantiated
};

/** The model list of GET models, with the default model ids. */
struct ModelCatalogue
{
    std::vector<ModelRecord> models;
    int orchestratorModelId = 0;
    int workerModelId = 0;
    int descriptionModelId = 0;
};

/** The assistant and account services: models, the user, conversations, rounds and datasets.

    Paths given to `handle` are relative to the service base, e.g. "/models". Thread-safe.
*/
class AssistantService
{
public:
    explicit AssistantService (IdGenerator& ids);

    /** The reply for an assistant or account request made by `userName`; nothing when no route matches. */
    std::optional<Reply> handle (const RecordedRequest& request, const std::string& path, const std::string& userName);

    /** True for PUT /upload/<id>, which needs no bearer. */
    static bool isUpload (const std::string& method, const std::string& path);

    /** Where upload addresses point: "<uploadBaseUrl>/upload/<id>?<query>". */
    void setUploadBaseUrl (const std::string& url);

    /** The query of upload addresses made from now on, used verbatim; empty: "sig=<random hex>". */
    void setUploadQuery (const std::string& query);

    void setModels (ModelCatalogue catalogue);
    void addUser (UserRecord user);
    void setConversationTemplates (std::vector<ConversationTemplate> templates);

    /** Prompts that get these answers (and their reasons in descriptions) instead of a proposal. */
    void setCannedAnswers (std::vector<CannedAnswer> answers);

    /** Adds a conversation with these rounds (ids and parents assigned) and returns it. */
    ConversationRecord addConversation (const std::string& productId, const std::string& digest, const ConversationTemplate& content);

    std::vector<ConversationRecord> conversations() const;
    std::optional<ConversationRecord> conversation (const std::string& id) const;
    std::optional<RoundRecord> round (const std::string& id) const;
    std::optional<DatasetRecord> dataset (const std::string& id) const;

private:
    IdGenerator& idGenerator;
    mutable std::mutex lock;
    ModelCatalogue catalogue;
    std::map<std::string, UserRecord> users;
    std::vector<ConversationRecord> conversationList;
    std::map<std::string, RoundRecord> rounds;
    std::map<std::string, DatasetRecord> datasets;
    std::vector<ConversationTemplate> templates;
    std::vector<CannedAnswer> cannedAnswers;
    std::set<std::pair<std::string, std::string>> seededListings;
    std::string uploadBaseUrl;
    std::string uploadQuery;
    long long modificationCounter = 0;

    // All below run with `lock` held.
    Reply listModels (const RecordedRequest& request) const;
    Reply getMe (const std::string& userName) const;
    Reply createConversation (const std::string& productId, const Json& body);
    Reply createConversationWithHead (const std::string& headRoundId, const Json& body);
    Reply getConversation (const std::string& id) const;
    Reply listConversations (const std::string& productId, const RecordedRequest& request);
    Reply postRounds (const std::string& conversationId, const Json& body);
    Reply getRound (const std::string& id) const;
    Reply describeRound (const std::string& id, const Json& body);
    Reply createDataset (const std::string& productId, const Json& body, const std::string& userName);
    Reply receiveUpload (const std::string& id, const RecordedRequest& request);

    ConversationRecord instantiate (const std::string& productId, const std::string& digest, const ConversationTemplate& content);
    ConversationRecord* findConversation (const std::string& id);
    ConversationRecord& storeConversation (ConversationRecord conversation);
    RoundRecord& storeRound (RoundRecord round, const std::string& parentRoundId);
    Json settingsBefore (const std::string& roundId) const;
    std::pair<Json, Json> lastAnswerChange (const std::string& roundId) const;
    void touch (ConversationRecord& conversation);
};

} // namespace oqfake
