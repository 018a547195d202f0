/*
 * Imitates the assistant service in memory. handle() splits the path into segments, picks a route
 * by their shape and passes the parsed body to the method for that route. Conversations hold
 * ordered lists of round ids, while the rounds themselves live in one map and point to their
 * parents; the settings in force at a round are found by walking those links upwards. Posting
 * rounds may add an assistant answer, either a canned one or proposed settings. One mutex covers
 * all this state: the public methods that use it take the lock, and the private ones expect it to
 * be held.
 */
#include "AssistantService.h"

#include <algorithm>
#include <cstdlib>

namespace oqfake
{

namespace
{
    constexpr int defaultPageSize = 20;
    const std::string linkPrefix = "after.";
    const std::string generatingDescription = "*generating settings";

    // Empty segments are dropped, so "/rounds/r1/" reads like "/rounds/r1". Decoding follows the
    // split, so an encoded slash stays inside its segment.
    std::vector<std::string> segmentsOf (const std::string& path)
    {
        std::vector<std::string> segments;

        for (std::size_t start = 0; start <= path.size();)
        {
            // With no further slash, find() gives npos and the minimum ends the last segment at
            // the end of the path; `start` then passes the size and the loop stops.
            const auto end = std::min (path.find ('/', start), path.size());

            if (end > start)
                segments.push_back (percentDecode (path.substr (start, end - start), false));

            start = end + 1;
        }

        return segments;
    }

    // A "*" stands for exactly one segment: "rounds", "*" fits rounds/r7 but not
    // rounds/r7/conversations. The size check also keeps std::equal from reading past the
    // segments.
    bool hasShape (const std::vector<std::string>& segments, std::initializer_list<const char*> shape)
    {
        if (segments.size() != shape.size())
            return false;

        return std::equal (shape.begin(), shape.end(), segments.begin(), [] (const char* part, const std::string& segment)
                           { return std::string (part) == "*" || segment == part; });
    }

    // An empty result lets the caller fall back to the catalogue's model with value_or.
    std::optional<int> optionalModelId (const Json& body, const std::string& key)
    {
        if (body[key].isNumber())
            return static_cast<int> (body[key].asNumber());

        return std::nullopt;
    }

    // All three marks are needed: an assistant round that already carries settings is stored like
    // any other posted round.
    bool isGeneratingPlaceholder (const Json& round)
    {
        return round["role"].stringOr ("") == "assistant" && round["settings"].isNull()
            && round["description"].stringOr ("") == generatingDescription;
    }

    Reply notFound (const std::string& what)
    {
        return Reply::error (404, what + " not found");
    }

    /** A 400 reply naming the first of `keys` whose member is not a string, if any. */
    std::optional<Reply> missingString (const Json& body, std::initializer_list<const char*> keys)
    {
        // Only the type is checked, so an empty string passes; createConversation relies on this
        // for an empty prompt.
        for (auto* key : keys)
            if (! body[key].isString())
                return Reply::error (400, std::string ("\"") + key + "\" must be a string");

        return std::nullopt;
    }

    /** A 400 reply naming the first of `keys` that is present but not a number, if any. */
    std::optional<Reply> nonNumber (const Json& body, std::initializer_list<const char*> keys)
    {
        for (auto* key : keys)
            if (body.has (key) && ! body[key].isNumber())
                return Reply::error (400, std::string ("\"") + key + "\" must be a number when given");

        return std::nullopt;
    }

    std::optional<std::string> decodedQueryValue (const RecordedRequest& request, const std::string& name)
    {
        const auto raw = request.queryValue (name);
        return raw ? std::optional<std::string> (percentDecode (*raw, false)) : std::nullopt;
    }
} // namespace

AssistantService::AssistantService (IdGenerator& ids) : idGenerator (ids)
{
}

// Tests the same shape as the upload route in handle(), from its arguments alone and thus without
// the lock.
bool AssistantService::isUpload (const std::string& method, const std::string& path)
{
    return method == "PUT" && hasShape (segmentsOf (path), { "upload", "*" });
}

// Returns nullopt when no route fits the path. A known path with another method gets 405, and a
// route that needs a JSON object answers 400 without one. `path` decides the route, while the
// query and body come from `request`.
std::optional<Reply> AssistantService::handle (const RecordedRequest& request, const std::string& path, const std::string& userName)
{
    const auto segments = segmentsOf (path);
    const auto is = [&] (std::initializer_list<const char*> shape) { return hasShape (segments, shape); };

    const auto parsed = Json::parse (request.body);
    const bool hasObjectBody = parsed && parsed->isObject();
    // An empty object stands in for a body that is missing or not an object, so `body` can be
    // indexed in any case; the routes that need a real one test `hasObjectBody` first.
    const Json body = hasObjectBody ? *parsed : Json::object();

    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const auto wrongMethod = Reply::error (405, "method not allowed");
    const auto badBody = Reply::error (400, "the body must be a JSON object");

    // Held until the reply is built. The mutex is not recursive, so the private methods called
    // below must not call public ones that lock, such as conversation() or addConversation().
    std::lock_guard<std::mutex> guard (lock);

    if (is ({ "models" }))
        return get ? listModels (request) : wrongMethod;

    if (is ({ "me" }))
        return get ? getMe (userName) : wrongMethod;

    if (is ({ "products", "*", "conversations" }))
    {
        if (get)
            return listConversations (segments[1], request);

        if (! post)
            return wrongMethod;

        return hasObjectBody ? createConversation (segments[1], body) : badBody;
    }

    if (is ({ "products", "*", "datasets" }))
    {
        if (! post)
            return wrongMethod;

        return hasObjectBody ? createDataset (segments[1], body, userName) : badBody;
    }

    if (is ({ "rounds", "*", "conversations" }))
    {
        if (! post)
            return wrongMethod;

        return hasObjectBody ? createConversationWithHead (segments[1], body) : badBody;
    }

    if (is ({ "conversations", "*" }))
        return get ? getConversation (segments[1]) : wrongMethod;

    if (is ({ "conversations", "*", "rounds" }))
    {
        if (! post)
            return wrongMethod;

        return hasObjectBody ? postRounds (segments[1], body) : badBody;
    }

    if (is ({ "rounds", "*" }))
    {
        if (get)
            return getRound (segments[1]);

        if (request.method != "PATCH")
            return wrongMethod;

        return hasObjectBody ? describeRound (segments[1], body) : badBody;
    }

    // The upload body is kept as raw bytes, so this route does not ask for a JSON object.
    if (is ({ "upload", "*" }))
        return request.method == "PUT" ? receiveUpload (segments[1], request) : wrongMethod;

    return std::nullopt;
}

//==============================================================================
void AssistantService::setUploadBaseUrl (const std::string& url)
{
    std::lock_guard<std::mutex> guard (lock);
    uploadBaseUrl = url;
}

// A non-empty query is given to each dataset created from then on; an empty one makes
// createDataset generate a signature for each.
void AssistantService::setUploadQuery (const std::string& query)
{
    std::lock_guard<std::mutex> guard (lock);
    uploadQuery = query;
}

void AssistantService::setModels (ModelCatalogue newCatalogue)
{
    std::lock_guard<std::mutex> guard (lock);
    catalogue = std::move (newCatalogue);
}

// getMe looks users up by this id; adding the same id again replaces the record.
void AssistantService::addUser (UserRecord user)
{
    std::lock_guard<std::mutex> guard (lock);
    users[user.id] = std::move (user);
}

// Templates are copied into a listing the first time its product and digest are listed, so a pair
// that was already filled does not receive the new ones.
void AssistantService::setConversationTemplates (std::vector<ConversationTemplate> newTemplates)
{
    std::lock_guard<std::mutex> guard (lock);
    templates = std::move (newTemplates);
}

void AssistantService::setCannedAnswers (std::vector<CannedAnswer> answers)
{
    std::lock_guard<std::mutex> guard (lock);
    cannedAnswers = std::move (answers);
}

// Takes the lock around instantiate(), which listConversations calls with the lock already held.
// The caller gets a copy, which later posts do not change.
ConversationRecord AssistantService::addConversation (const std::string& productId, const std::string& digest, const ConversationTemplate& content)
{
    std::lock_guard<std::mutex> guard (lock);
    return instantiate (productId, digest, content);
}

std::vector<ConversationRecord> AssistantService::conversations() const
{
    std::lock_guard<std::mutex> guard (lock);
    return conversationList;
}

std::optional<ConversationRecord> AssistantService::conversation (const std::string& id) const
{
    std::lock_guard<std::mutex> guard (lock);

    for (auto& c : conversationList)
        if (c.id == id)
            return c;

    return std::nullopt;
}

std::optional<RoundRecord> AssistantService::round (const std::string& id) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto found = rounds.find (id);
    return found == rounds.end() ? std::nullopt : std::optional<RoundRecord> (found->second);
}

std::optional<DatasetRecord> AssistantService::dataset (const std::string& id) const
{
    std::lock_guard<std::mutex> guard (lock);
    const auto found = datasets.find (id);
    return found == datasets.end() ? std::nullopt : std::optional<DatasetRecord> (found->second);
}

//==============================================================================
ConversationRecord* AssistantService::findConversation (const std::string& id)
{
    for (auto& c : conversationList)
        if (c.id == id)
            return &c;

    return nullptr;
}

// The counter gives a strict order even when two changes share a timestamp; listConversations
// sorts by it.
void AssistantService::touch (ConversationRecord& conversation)
{
    conversation.modifiedAt = isoTimestampNow();
    conversation.modificationSequence = ++modificationCounter;
}

// Overwrites any id the record brings along, which is how a copied conversation becomes a new one.
// The returned reference is good only until the next conversation is stored.
ConversationRecord& AssistantService::storeConversation (ConversationRecord conversation)
{
    conversation.id = idGenerator.next();
    touch (conversation);
    conversationList.push_back (std::move (conversation));
    return conversationList.back();
}

RoundRecord& AssistantService::storeRound (RoundRecord round, const std::string& parentRoundId)
{
    round.id = idGenerator.next();
    round.parentRoundId = parentRoundId;
    // The key is copied out first, since `round` is moved from in the next statement.
    auto id = round.id;
    return rounds[id] = std::move (round);
}

// Chains the template's rounds: three of them, stored as r1, r2 and r3, get the parents "", r1 and
// r2. The ids are generated afresh on each call, so one template can fill many listings.
ConversationRecord AssistantService::instantiate (const std::string& productId, const std::string& digest, const ConversationTemplate& content)
{
    ConversationRecord conversation;
    conversation.name = content.name;
    conversation.intent = content.intent;
    conversation.productId = productId;
    conversation.digest = digest;

    std::string parent;

    // Taken by value, because the intent is filled in and the round is moved away while the
    // template must stay as it was.
    for (auto templateRound : content.rounds)
    {
        if (templateRound.intent.empty())
            templateRound.intent = content.intent;

        parent = storeRound (std::move (templateRound), parent).id;
        conversation.roundIds.push_back (parent);
    }

    return storeConversation (std::move (conversation));
}

// Leaves out the round's own settings and returns those of the nearest ancestor that has an
// object. With r1 holding A, r2 none and r3 holding B, the result for r3 is A. An unknown id, or a
// chain without settings, gives an empty object.
Json AssistantService::settingsBefore (const std::string& roundId) const
{
    const auto found = rounds.find (roundId);
    auto parent = found == rounds.end() ? std::string() : found->second.parentRoundId;

    while (! parent.empty())
    {
        const auto round = rounds.find (parent);

        if (round == rounds.end())
            break;

        if (round->second.settings.isObject())
            return round->second.settings;

        parent = round->second.parentRoundId;
    }

    return Json::object();
}

/** The settings before and after the nearest assistant round at or above `roundId`. */
std::pair<Json, Json> AssistantService::lastAnswerChange (const std::string& roundId) const
{
    // The first round's parent is the empty id, which finds nothing and ends the loop. Assistant
    // rounds without settings are passed over.
    for (auto round = rounds.find (roundId); round != rounds.end(); round = rounds.find (round->second.parentRoundId))
        if (round->second.role == "assistant" && round->second.settings.isObject())
            return { settingsBefore (round->first), round->second.settings };

    return { Json::object(), Json::object() };
}

//==============================================================================
Reply AssistantService::listModels (const RecordedRequest& request) const
{
    if (decodedQueryValue (request, "productId").value_or ("").empty())
        return Reply::error (400, "productId is required");

    auto models = Json::array();

    for (auto& model : catalogue.models)
        models.push (model.toJson());

    return Reply::json (200, Json::object ({ { "models", models },
                                             { "orchestratorModelId", catalogue.orchestratorModelId },
                                             { "workerModelId", catalogue.workerModelId },
                                             { "descriptionModelId", catalogue.descriptionModelId } }));
}

// An unknown user is not an error; the reply then carries a record with the name as its id and the
// other fields blank.
Reply AssistantService::getMe (const std::string& userName) const
{
    const auto found = users.find (userName);
    UserRecord user = found != users.end() ? found->second : UserRecord { userName, "", "", "" };
    return Reply::json (200, Json::object ({ { "user", user.toJson() } }));
}

// Stores a system round without a parent and a conversation that starts with it. Everything is
// checked before the first store, so a refused request leaves no stray round. The prompt serves
// only to name the conversation; no round is made from it.
Reply AssistantService::createConversation (const std::string& productId, const Json& body)
{
    if (auto bad = missingString (body, { "productId", "schemaHash", "systemMessage", "prompt", "welcomeMessage" }))
        return *bad;

    if (body["productId"].asString() != productId)
        return Reply::error (400, "\"productId\" does not match the path");

    if (body.has ("name") && (! body["name"].isString() || body["name"].asString().empty()))
        return Reply::error (400, "\"name\" must be a non-empty string when given");

    RoundRecord systemRound;
    systemRound.role = "system";
    systemRound.prompt = body["systemMessage"].stringOr ("");
    systemRound.settings = body["settings"];
    systemRound.description = body["welcomeMessage"].stringOr ("");
    systemRound.intent = "create";
    const auto& stored = storeRound (systemRound, "");

    ConversationRecord conversation;
    const auto prompt = body["prompt"].stringOr ("");
    // A given name wins, then the first 40 bytes of the prompt, then the fixed text when the
    // prompt is empty.
    conversation.name = body["name"].stringOr (prompt.empty() ? "New conversation" : prompt.substr (0, 40));
    conversation.intent = "create";
    conversation.roundIds = { stored.id };
    conversation.productId = productId;
    conversation.digest = body["schemaHash"].stringOr ("");
    conversation.schema = body["schema"];

    const auto& created = storeConversation (std::move (conversation));
    return Reply::json (201, Json::object ({ { "conversation", created.toJson() }, { "systemRound", stored.toJson() } }));
}

// Branches a conversation at a round: with r1, r2, r3 and the head r2, the new one holds r1 and
// r2. Only ids are copied, so both conversations share the stored rounds, and a description
// written later shows in both.
Reply AssistantService::createConversationWithHead (const std::string& headRoundId, const Json& body)
{
    if (auto bad = missingString (body, { "name" }))
        return *bad;

    const auto source = std::find_if (conversationList.begin(), conversationList.end(), [&] (auto& c)
                                      { return std::find (c.roundIds.begin(), c.roundIds.end(), headRoundId) != c.roundIds.end(); });

    if (source == conversationList.end())
        return notFound ("round " + headRoundId);

    // Works on a copy, as the source must keep its later rounds. The search below cannot fail,
    // because the source was chosen for containing the head.
    auto copy = *source;
    const auto head = std::find (copy.roundIds.begin(), copy.roundIds.end(), headRoundId);
    copy.roundIds.erase (std::next (head), copy.roundIds.end());
    copy.name = body["name"].stringOr ("");

    // Has to come before storeConversation, which may move the list's elements and leave `source`
    // dangling.
    if (copy.name.empty())
        copy.name = source->name;

    const auto& created = storeConversation (std::move (copy));
    return Reply::json (201, Json::object ({ { "conversation", created.toJson() } }));
}

Reply AssistantService::getConversation (const std::string& id) const
{
    for (auto& c : conversationList)
        if (c.id == id)
            return Reply::json (200, Json::object ({ { "conversation", c.toJson() } }));

    return notFound ("conversation " + id);
}

// Fills an unseen listing from the templates, then filters by product and digest, sorts the latest
// change first and cuts out one page. It can therefore add conversations although it answers a
// GET.
Reply AssistantService::listConversations (const std::string& productId, const RecordedRequest& request)
{
    const auto digest = decodedQueryValue (request, "digest");

    if (! digest || digest->empty())
        return Reply::error (400, "digest is required");

    const auto countText = request.queryValue ("count");
    char* end = nullptr;
    const long count = countText ? std::strtol (countText->c_str(), &end, 10) : defaultPageSize;

    // `end` shows where the number stopped, so "12x" is refused along with "0", negative and empty
    // values. It is still null when no count was given, and the test on `countText` comes first
    // for that reason.
    if (count <= 0 || (countText && (countText->empty() || *end != '\0')))
        return Reply::error (400, "count must be a positive number");

    // insert() reports true only the first time a pair is seen. Testing `templates` before it
    // keeps a listing made without templates from using up the pair's one filling.
    if (! templates.empty() && seededListings.insert ({ productId, *digest }).second)
        for (auto& content : templates)
            instantiate (productId, *digest, content);

    // The pointers are collected after the filling above, because adding conversations could move
    // the list's elements.
    std::vector<const ConversationRecord*> listing;

    for (auto& c : conversationList)
        if (c.productId == productId && c.digest == *digest)
            listing.push_back (&c);

    std::sort (listing.begin(), listing.end(), [] (auto* a, auto* b) { return a->modificationSequence > b->modificationSequence; });

    auto first = listing.begin();

    if (const auto link = decodedQueryValue (request, "link"); link && ! link->empty())
    {
        // A link names the last conversation of the page before. Without the prefix the id stays
        // empty, matches nothing and leads to the 400 below.
        const auto after = link->rfind (linkPrefix, 0) == 0 ? link->substr (linkPrefix.size()) : std::string();
        first = std::find_if (listing.begin(), listing.end(), [&] (auto* c) { return c->id == after; });

        if (first == listing.end())
            return Reply::error (400, "unknown link");

        ++first;
    }

    // Cuts the page at the end of the listing: 45 conversations with a count of 20 come as 20, 20
    // and 5.
    const auto last = std::next (first, std::min<long> (count, std::distance (first, listing.end())));
    auto page = Json::array();

    for (auto it = first; it != last; ++it)
        page.push ((*it)->toJson());

    // An empty link means the end is reached. With 40 conversations and a count of 20 the second
    // page already has none, so no empty page follows. Otherwise the page holds at least one
    // entry, and std::prev is valid.
    const auto nextLink = last == listing.end() ? std::string() : linkPrefix + (*std::prev (last))->id;
    return Reply::json (200, Json::object ({ { "conversations", page }, { "link", nextLink } }));
}

// Appends the posted rounds after the parent and, if the last one is a placeholder, an answer in
// its place. The checks all come before the first store, and the new order of ids is built in a
// local copy, so a refused request changes nothing.
Reply AssistantService::postRounds (const std::string& conversationId, const Json& body)
{
    auto* conversation = findConversation (conversationId);

    if (conversation == nullptr)
        return notFound ("conversation " + conversationId);

    if (auto bad = missingString (body, { "parentRoundId" }))
        return *bad;

    if (auto bad = nonNumber (body, { "orchestratorModelId", "workerModelId" }))
        return *bad;

    const auto& elements = body["rounds"].elements();

    if (! body["rounds"].isArray() || ! std::all_of (elements.begin(), elements.end(), [] (auto& e) { return e.isObject(); }))
        return Reply::error (400, "\"rounds\" must be an array of objects");

    const auto parentRoundId = body["parentRoundId"].stringOr ("");
    auto roundIds = conversation->roundIds;

    // An empty parent id continues after the conversation's last round. A named one goes back to
    // that round: with r1, r2, r3 and the parent r2, r3 leaves the list.
    if (! parentRoundId.empty())
    {
        const auto parent = std::find (roundIds.begin(), roundIds.end(), parentRoundId);

        if (parent == roundIds.end())
            return Reply::error (400, "parentRoundId " + parentRoundId + " is not a round of this conversation");

        // Only this list forgets the later rounds; they stay in `rounds`, where getRound and
        // branched conversations still find them.
        roundIds.erase (std::next (parent), roundIds.end());
    }

    // The client ends the rounds with a placeholder that carries the prompt; the service
    // answers it with an assistant round in its place.
    auto posted = body["rounds"].elements();
    const bool generate = ! posted.empty() && isGeneratingPlaceholder (posted.back());
    std::string prompt;

    if (generate)
    {
        // Read before the placeholder is removed, since the answer repeats this prompt and the
        // placeholder itself is not stored.
        prompt = posted.back()["prompt"].stringOr ("");
        posted.pop_back();
    }

    auto parent = roundIds.empty() ? std::string() : roundIds.back();
    auto replyRounds = Json::array();
    Json headSettings = settingsBefore (parent);

    // settingsBefore() leaves out the round it is asked about, so the parent's own settings are
    // looked up separately and win over those of its ancestors.
    if (const auto previous = rounds.find (parent); previous != rounds.end() && previous->second.settings.isObject())
        headSettings = previous->second.settings;

    for (auto& element : posted)
    {
        RoundRecord round;
        round.role = element["role"].stringOr ("");
        round.prompt = element["prompt"].stringOr ("");
        round.settings = element["settings"];
        round.description = element["description"].stringOr ("");
        round.intent = element["intent"].stringOr (conversation->intent);

        // The last settings among the posted rounds become the base for the answer; rounds without
        // settings leave it as it is.
        if (round.settings.isObject())
            headSettings = round.settings;

        const auto& stored = storeRound (round, parent);
        parent = stored.id;
        roundIds.push_back (stored.id);
        replyRounds.push (stored.toJson());
    }

    auto plan = Json::array();

    if (generate)
    {
        const auto* canned = findCannedAnswer (cannedAnswers, prompt);
        // `parent` is now the last posted round. Asked before the new answer is stored, this finds
        // the change made by the answer before it, which a canned answer receives along with the
        // current settings.
        const auto previous = lastAnswerChange (parent);
        const auto proposal = canned != nullptr ? applyCannedAnswer (*canned, headSettings, previous.first, previous.second)
                                                : proposeSettings (headSettings, conversation->schema, prompt, rounds.size());

        // No description is set here; describeRound writes it on a later PATCH.
        RoundRecord answer;
        answer.role = "assistant";
        answer.prompt = prompt;
        answer.settings = proposal.settings;
        answer.intent = conversation->intent;
        answer.orchestratorModelId = optionalModelId (body, "orchestratorModelId").value_or (catalogue.orchestratorModelId);
        answer.workerModelId = optionalModelId (body, "workerModelId").value_or (catalogue.workerModelId);

        const auto& stored = storeRound (answer, parent);
        roundIds.push_back (stored.id);
        replyRounds.push (stored.toJson());
        plan = planFor (proposal, prompt);
    }

    // `conversation` still points to its record, as only rounds were stored in between. touch()
    // moves the conversation to the front of its listing.
    conversation->roundIds = roundIds;
    touch (*conversation);
    return Reply::json (201, Json::object ({ { "rounds", replyRounds }, { "plan", plan } }));
}

Reply AssistantService::getRound (const std::string& id) const
{
    const auto found = rounds.find (id);

    if (found == rounds.end())
        return notFound ("round " + id);

    return Reply::json (200, Json::object ({ { "round", found->second.toJson() } }));
}

// Builds the text from the round's prompt and the difference between its settings and those before
// it, and replaces an earlier description. The conversation is not touched, so its place in the
// listing stays.
Reply AssistantService::describeRound (const std::string& id, const Json& body)
{
    const auto found = rounds.find (id);

    if (found == rounds.end())
        return notFound ("round " + id);

    if (auto bad = nonNumber (body, { "descriptionModelId" }))
        return *bad;

    // A missing verbosity means medium, while one that is not a string becomes empty and is
    // refused below.
    const auto verbosity = body.has ("verbosity") ? body["verbosity"].stringOr ("") : std::string ("medium");

    if (verbosity != "low" && verbosity != "medium" && verbosity != "high")
        return Reply::error (400, "verbosity must be low, medium or high");

    auto& round = found->second;
    // The round does not record which canned answer produced it, so the answer is looked up again
    // by the prompt to get its reason.
    const auto* canned = findCannedAnswer (cannedAnswers, round.prompt);
    round.description = describeChange (round.prompt, settingsBefore (id), round.settings, verbosity, canned != nullptr ? canned->reason : "");
    round.descriptionModelId = optionalModelId (body, "descriptionModelId").value_or (catalogue.descriptionModelId);
    return Reply::json (200, Json::object ({ { "round", round.toJson() } }));
}

// Registers a dataset without content and returns the URL for its upload. The id d1 with the query
// sig=x gives the base URL followed by /upload/d1?sig=x; receiveUpload later expects exactly that
// query.
Reply AssistantService::createDataset (const std::string& productId, const Json& body, const std::string& userName)
{
    if (auto bad = missingString (body, { "name", "description", "schemaHash" }))
        return *bad;

    DatasetRecord dataset;
    dataset.id = idGenerator.next();
    dataset.userId = userName;
    dataset.productId = productId;
    dataset.name = body["name"].stringOr ("");
    dataset.description = body["description"].stringOr ("");
    dataset.schema = body["schema"];
    dataset.schemaHash = body["schemaHash"].stringOr ("");
    dataset.uploadQuery = uploadQuery.empty() ? "sig=" + idGenerator.next() : uploadQuery;
    dataset.url = uploadBaseUrl + "/upload/" + dataset.id + "?" + dataset.uploadQuery;

    // Built before the record is moved into the map and left without its values.
    const auto reply = Reply::json (201, dataset.toJson());
    datasets[dataset.id] = std::move (dataset);
    return reply;
}

// The whole query string must equal the one stored with the dataset, so an extra parameter is
// refused too. The body is kept as received, and a second upload replaces the first.
Reply AssistantService::receiveUpload (const std::string& id, const RecordedRequest& request)
{
    const auto found = datasets.find (id);

    if (found == datasets.end())
        return notFound ("dataset " + id);

    if (request.query() != found->second.uploadQuery)
        return Reply::error (403, "the upload signature does not match");

    found->second.uploadedContent = request.body;
    return Reply::empty (200);
}

} // namespace oqfake
