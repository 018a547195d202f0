/*
 * Turns each service operation into one HTTP request, and the JSON that comes back into records
 * for the caller. An operation builds a relative path and, for POST and PATCH, a Body, then sends
 * them with a reply type whose static fromVar picks the members out of the parsed JSON. A small
 * lambda unpacks that reply into the arguments of onSuccess, while onError is handed on as it
 * came. The functions keep no state between calls: scheduler, sign-in and base URLs arrive in
 * ServiceEndpoints, and listModels alone writes to something shared, the model cache.
 */
#include "service/ServiceOperations.h"

#include "service/ReplyMembers.h"
#include "service/RequestPaths.h"
#include "service/TypedRequests.h"

namespace oq
{
namespace
{
    // The switch has no default, so a value cast from outside the enumeration drops through to the
    // empty string. requestDescription takes an empty name as the sign to leave "verbosity" out of
    // its body.
    juce::String verbosityName (AssistantServer::Verbosity verbosity)
    {
        switch (verbosity)
        {
            case AssistantServer::low:    return "low";
            case AssistantServer::medium: return "medium";
            case AssistantServer::high:   return "high";
        }

        return {};
    }

    /** A request body whose members keep the order in which they are set. */
    class Body
    {
    public:
        Body() = default;

        // Returns the Body itself so that calls can be chained. Setting a name a second time
        // replaces the value but keeps the member's first position.
        Body& set (const char* name, const juce::var& value)
        {
            object->setProperty (name, value);
            return *this;
        }

        // The reference points into this Body and is good only while the Body exists.
        // createConversationWithHead calls it on a temporary, which lasts until the whole send
        // expression has been evaluated.
        const juce::var& value() const { return json; }

    private:
        // A plain pointer for writing; the reference that json counts is what keeps the object
        // alive and deletes it. It must stay declared before json, because members are initialised
        // in declaration order and json is built from it.
        juce::DynamicObject* object = new juce::DynamicObject();
        juce::var json { object };

        // A copy would share the one DynamicObject, so a set on either Body would change both.
        JUCE_DECLARE_NON_COPYABLE (Body)
    };

    // The reply of createConversationWithHead and getConversation, which both answer with a single
    // record under "conversation". Reply shapes that only one operation needs are declared inside
    // that operation instead.
    struct ConversationResponse
    {
        std::shared_ptr<Conversation> conversation;

        static std::shared_ptr<ConversationResponse> fromVar (const juce::var& reply)
        {
            return std::make_shared<ConversationResponse> (
                ConversationResponse { recordMember<Conversation> (reply, "conversation") });
        }
    };

    // Shared by getRound and requestDescription: reading a round and patching it both answer with
    // the round under "round".
    struct RoundResponse
    {
        std::shared_ptr<Round> round;

        static std::shared_ptr<RoundResponse> fromVar (const juce::var& reply)
        {
            return std::make_shared<RoundResponse> (RoundResponse { recordMember<Round> (reply, "round") });
        }
    };
} // namespace

namespace serviceops
{

void listModels (const ServiceEndpoints& endpoints,
                 const juce::String& productId,
                 OqApi::ModelsCallback onSuccess,
                 ErrorCallback onError)
{
    struct Response
    {
        std::vector<std::shared_ptr<Model>> models;
        int orchestratorModelId, workerModelId, descriptionModelId;

        // Braced initialisers are evaluated left to right, so "models" is checked before the ids
        // are read. An absent id does not fail the reply: it reads as 0, which onSuccess cannot
        // tell from a 0 that the service sent.
        static std::shared_ptr<Response> fromVar (const juce::var& reply)
        {
            return std::make_shared<Response> (Response { listMember<Model> (reply, "models"),
                                                          (int) reply["orchestratorModelId"],
                                                          (int) reply["workerModelId"],
                                                          (int) reply["descriptionModelId"] });
        }
    };

    // The weak cache pointer is copied into the lambda because endpoints is only a reference, and
    // the caller's object may be gone by the time the reply arrives.
    sendGetRequest<Response> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl,
                              "models?productId=" + queryValue (productId),
                              [cache = endpoints.modelCache, onSuccess = std::move (onSuccess)] (std::shared_ptr<Response> response)
                              {
                                  // The cache is filled before onSuccess runs, so the callback
                                  // already finds the new models in it. If the cache has been
                                  // destroyed meanwhile, lock gives null, the insert is skipped
                                  // and the callback still gets its models.
                                  if (auto models = cache.lock())
                                      models->insertObjects (response->models);

                                  onSuccess (response->models, response->orchestratorModelId,
                                             response->workerModelId, response->descriptionModelId);
                              },
                              std::move (onError));
}

// The one operation that goes to accountApiUrl; the others use assistantApiUrl.
void getMe (const ServiceEndpoints& endpoints,
            std::function<void (std::shared_ptr<User>)> onSuccess,
            ErrorCallback onError)
{
    struct Response
    {
        std::shared_ptr<User> user;

        static std::shared_ptr<Response> fromVar (const juce::var& reply)
        {
            return std::make_shared<Response> (Response { recordMember<User> (reply, "user") });
        }
    };

    sendGetRequest<Response> (endpoints.scheduler, endpoints.auth, endpoints.accountApiUrl, "me",
                              [onSuccess = std::move (onSuccess)] (std::shared_ptr<Response> response)
                              { onSuccess (response->user); },
                              std::move (onError));
}

void createEmptyConversation (const ServiceEndpoints& endpoints,
                              const juce::String& name,
                              const juce::String& productId,
                              const juce::var& schema,
                              const juce::String& schemaHash,
                              const juce::String& systemMessage,
                              const juce::String& prompt,
                              const juce::var& settings,
                              const juce::String& welcomeMessage,
                              std::function<void (std::shared_ptr<Conversation>, std::shared_ptr<Round>)> onSuccess,
                              ErrorCallback onError)
{
    struct Response
    {
        std::shared_ptr<Conversation> conversation;
        std::shared_ptr<Round> systemRound;

        // The two locals fix the reading order, "systemRound" before "conversation", although the
        // struct holds them the other way round. Putting both calls straight into the braces would
        // reverse it.
        static std::shared_ptr<Response> fromVar (const juce::var& reply)
        {
            auto systemRound = recordMember<Round> (reply, "systemRound");
            auto conversation = recordMember<Conversation> (reply, "conversation");
            return std::make_shared<Response> (Response { std::move (conversation), std::move (systemRound) });
        }
    };

    Body body;
    // productId is sent twice, here as plain JSON text and below as an encoded path segment. These
    // members are set even when their values are empty.
    body.set ("productId", productId)
        .set ("schema", schema)
        .set ("schemaHash", schemaHash)
        .set ("systemMessage", systemMessage);

    // An empty name is left out altogether rather than sent as "". When present it lands between
    // "systemMessage" and "prompt", since Body keeps the order of the set calls.
    if (name.isNotEmpty())
        body.set ("name", name);

    body.set ("prompt", prompt)
        .set ("settings", settings)
        .set ("welcomeMessage", welcomeMessage);

    sendPostRequest<Response> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl,
                               "products/" + pathSegment (productId) + "/conversations", body.value(),
                               [onSuccess = std::move (onSuccess)] (std::shared_ptr<Response> response)
                               { onSuccess (response->conversation, response->systemRound); },
                               std::move (onError));
}

void createConversationWithHead (const ServiceEndpoints& endpoints,
                                 const juce::String& headRoundId,
                                 const juce::String& name,
                                 std::function<void (std::shared_ptr<Conversation>)> onSuccess,
                                 ErrorCallback onError)
{
    // Unlike createEmptyConversation, this sends "name" even when it is empty, so the body is then
    // {"name": ""}.
    sendPostRequest<ConversationResponse> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl,
                                           "rounds/" + pathSegment (headRoundId) + "/conversations",
                                           Body().set ("name", name).value(),
                                           [onSuccess = std::move (onSuccess)] (std::shared_ptr<ConversationResponse> response)
                                           { onSuccess (response->conversation); },
                                           std::move (onError));
}

void getConversation (const ServiceEndpoints& endpoints,
                      const juce::String& conversationId,
                      std::function<void (std::shared_ptr<Conversation>)> onSuccess,
                      ErrorCallback onError)
{
    sendGetRequest<ConversationResponse> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl,
                                          "conversations/" + pathSegment (conversationId),
                                          [onSuccess = std::move (onSuccess)] (std::shared_ptr<ConversationResponse> response)
                                          { onSuccess (response->conversation); },
                                          std::move (onError));
}

void listConversations (const ServiceEndpoints& endpoints,
                        const juce::String& productId,
                        const juce::String& digest,
                        const juce::String& link,
                        int count,
                        OqApi::ConversationsCallback onSuccess,
                        ErrorCallback onError)
{
    struct Response
    {
        std::vector<std::shared_ptr<Conversation>> conversations;
        juce::String link;

        // An absent or null "link" becomes an empty string, the same value that makes a later
        // listConversations call leave the parameter out. It does not fail the reply, whereas a
        // missing "conversations" does.
        static std::shared_ptr<Response> fromVar (const juce::var& reply)
        {
            return std::make_shared<Response> (Response { listMember<Conversation> (reply, "conversations"),
                                                          reply["link"].toString() });
        }
    };

    // With productId "p1", digest "abc" and count 20 this gives
    // "products/p1/conversations?digest=abc&count=20". digest and count are part of every request,
    // so an empty digest leaves "digest=" in place. count is passed on without a range check.
    auto path = "products/" + pathSegment (productId) + "/conversations?digest=" + queryValue (digest)
                + "&count=" + juce::String (count);

    // Appends to path in place and relies on the query having been opened above, hence "&" and not
    // "?". A link "x1" adds "&link=x1".
    if (link.isNotEmpty())
        path << "&link=" << queryValue (link);

    sendGetRequest<Response> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl, path,
                              [onSuccess = std::move (onSuccess)] (std::shared_ptr<Response> response)
                              { onSuccess (response->conversations, response->link); },
                              std::move (onError));
}

void postRounds (const ServiceEndpoints& endpoints,
                 const juce::String& conversationId,
                 const juce::String& parentRoundId,
                 const juce::Array<juce::var>& roundForms,
                 const std::optional<int>& orchestratorModelId,
                 const std::optional<int>& workerModelId,
                 OqApi::RoundsCallback onSuccess,
                 ErrorCallback onError)
{
    struct Response
    {
        std::vector<std::shared_ptr<Round>> rounds;
        OqApi::Plan plan;

        static std::shared_ptr<Response> fromVar (const juce::var& reply)
        {
            // The plan starts out absent and is filled only from an array, so an empty array still
            // gives onSuccess a held plan without entries, distinct from no plan at all. "rounds"
            // has no such leniency and is read first.
            auto response = std::make_shared<Response> (Response { listMember<Round> (reply, "rounds"), std::nullopt });

            // A plan of any other kind than an array is simply absent.
            if (reply["plan"].isArray())
                response->plan = listMember<PlanEntry> (reply, "plan");

            return response;
        }
    };

    Body body;
    body.set ("parentRoundId", parentRoundId)
        .set ("rounds", roundForms);

    // Presence decides, not the value: a held 0 is sent as 0, while an empty optional leaves the
    // member out of the body. The same goes for the worker model below.
    if (orchestratorModelId.has_value())
        body.set ("orchestratorModelId", *orchestratorModelId);

    if (workerModelId.has_value())
        body.set ("workerModelId", *workerModelId);

    sendPostRequest<Response> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl,
                               "conversations/" + pathSegment (conversationId) + "/rounds", body.value(),
                               [onSuccess = std::move (onSuccess)] (std::shared_ptr<Response> response)
                               { onSuccess (response->rounds, response->plan); },
                               std::move (onError));
}

void getRound (const ServiceEndpoints& endpoints,
               const juce::String& roundId,
               std::function<void (std::shared_ptr<Round>)> onSuccess,
               ErrorCallback onError)
{
    sendGetRequest<RoundResponse> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl,
                                   "rounds/" + pathSegment (roundId),
                                   [onSuccess = std::move (onSuccess)] (std::shared_ptr<RoundResponse> response)
                                   { onSuccess (response->round); },
                                   std::move (onError));
}

// Uses the same path as getRound, but with PATCH. Both settings are optional, so with an unnamed
// verbosity and no model id the body is an empty JSON object and the request is still sent.
void requestDescription (const ServiceEndpoints& endpoints,
                         const juce::String& roundId,
                         AssistantServer::Verbosity verbosity,
                         const std::optional<int>& descriptionModelId,
                         std::function<void (std::shared_ptr<Round>)> onSuccess,
                         ErrorCallback onError)
{
    Body body;
    const auto verbosityText = verbosityName (verbosity);

    if (verbosityText.isNotEmpty())
        body.set ("verbosity", verbosityText);

    if (descriptionModelId.has_value())
        body.set ("descriptionModelId", *descriptionModelId);

    sendPatchRequest<RoundResponse> (endpoints.scheduler, endpoints.auth, endpoints.assistantApiUrl,
                                     "rounds/" + pathSegment (roundId), body.value(),
                                     [onSuccess = std::move (onSuccess)] (std::shared_ptr<RoundResponse> response)
                                     { onSuccess (response->round); },
                                     std::move (onError));
}

} // namespace serviceops

ServiceEndpoints endpointsOf (const OqApi& api)
{
    // The values follow the field order of ServiceEndpoints. Shared ownership of the scheduler and
    // the sign-in goes into the result, so they stay alive as long as it does, even if api goes
    // first; the cache is held weakly and does not.
    return { api.scheduler, api.auth, juce::URL (api.assistantApiUrl), juce::URL (api.accountApiUrl), api.modelCache };
}

} // namespace oq
