/*
 * Builds the service's record types from parsed JSON. Each fromVar wraps its value in a
 * JsonMembers, which does the conversions, and passes the results to the record's constructor.
 * Missing members mostly turn into defaults; Conversation and PlanEntry alone refuse a value, when
 * the array they need is not there. Nothing is kept between calls, and the finished record belongs
 * to the returned shared pointer.
 */
#include "service/ServiceRecords.h"

#include <stdexcept>
#include <string>

namespace oq
{
namespace
{
    // The one place where JSON members become field values. juce::var already reads a
    // non-object as an object without keys: it has no properties and every member is void.
    class JsonMembers
    {
    public:
        // Keeps a reference, not a copy, so the wrapped value must outlive this object. Each
        // fromVar meets that by using it as a local beside its own parameter.
        explicit JsonMembers (const juce::var& jsonValue) : json (jsonValue) {}

        // Copies the var, but an object or array inside it is reference counted, so the copy still
        // refers to the same data as the reply.
        juce::var value (const char* key) const       { return json[key]; }
        juce::String text (const char* key) const     { return json[key].toString(); }
        // Converts rather than checks: the text "42" gives 42, 3.9 is cut to 3, and an absent key
        // or text without a leading number gives 0.
        int integer (const char* key) const           { return (int) json[key]; }
        // Goes through text, so an absent key is parsed as an empty string and yields time zero
        // instead of an error.
        juce::Time time (const char* key) const       { return juce::Time::fromISO8601 (text (key)); }

        // Held whenever the key is present, a null value included.
        std::optional<int> optionalInteger (const char* key) const
        {
            // Presence has to be asked separately: the index operator gives a void var both for a
            // missing key and for a null, and integer would turn either into 0. So {} gives an
            // empty optional, {"workerModelId": 7} a held 7.
            if (! json.hasProperty (key))
                return std::nullopt;

            return integer (key);
        }

        // Empty when the member is absent or not an array; the caller decides what that means.
        std::optional<std::vector<juce::String>> textArray (const char* key) const
        {
            // The pointer refers to the array inside json, which stays alive throughout the loop.
            // It is null for any value that is not an array.
            const auto* elements = json[key].getArray();

            if (elements == nullptr)
                return std::nullopt;

            std::vector<juce::String> texts;
            texts.reserve ((size_t) elements->size());

            // Elements are converted, not checked, so [1, "b", null] becomes "1", "b" and "". An
            // empty array gives a held, empty vector, which callers accept.
            for (const auto& element : *elements)
                texts.push_back (element.toString());

            return texts;
        }

    private:
        const juce::var& json;
    };
} // namespace

//==============================================================================
Conversation::Conversation (juce::String idToUse, juce::String nameToUse, juce::String intentToUse,
                            std::vector<juce::String> roundIdsToUse, juce::Time modifiedAtToUse)
    : id (std::move (idToUse)),
      name (std::move (nameToUse)),
      intent (std::move (intentToUse)),
      roundIds (std::move (roundIdsToUse)),
      modifiedAt (modifiedAtToUse)
{
}

std::shared_ptr<Conversation> Conversation::fromVar (const juce::var& json)
{
    const JsonMembers members (json);
    auto roundIds = members.textArray ("roundIds");

    // Must come before the dereference below, which is undefined on an empty optional. A
    // conversation with "roundIds": [] passes; one without the key is refused, whatever else it
    // contains.
    if (! roundIds.has_value())
        throw std::runtime_error ("malformed Conversation json");

    return std::make_shared<Conversation> (members.text ("id"),
                                           members.text ("name"),
                                           members.text ("intent"),
                                           std::move (*roundIds),
                                           members.time ("modifiedAt"));
}

//==============================================================================
Round::Round (juce::String idToUse, juce::String parentRoundIdToUse, juce::String roleToUse,
              juce::String promptToUse, juce::var settingsToUse, juce::String descriptionToUse,
              juce::String intentToUse, std::optional<int> orchestratorModelIdToUse,
              std::optional<int> workerModelIdToUse, std::optional<int> descriptionModelIdToUse)
    : id (std::move (idToUse)),
      parentRoundId (std::move (parentRoundIdToUse)),
      role (std::move (roleToUse)),
      prompt (std::move (promptToUse)),
      settings (std::move (settingsToUse)),
      description (std::move (descriptionToUse)),
      intent (std::move (intentToUse)),
      orchestratorModelId (orchestratorModelIdToUse),
      workerModelId (workerModelIdToUse),
      descriptionModelId (descriptionModelIdToUse)
{
}

std::shared_ptr<Round> Round::fromVar (const juce::var& json)
{
    const JsonMembers members (json);

    // Arguments are matched by position and many share a type, so swapping two text members would
    // still compile. Given {"id": "r1", "workerModelId": 7}, the round has id "r1", worker model
    // 7, empty optionals for the other two models, empty texts and void settings.
    return std::make_shared<Round> (members.text ("id"),
                                    members.text ("parentRoundId"),
                                    members.text ("role"),
                                    members.text ("prompt"),
                                    members.value ("settings"),
                                    members.text ("description"),
                                    members.text ("intent"),
                                    members.optionalInteger ("orchestratorModelId"),
                                    members.optionalInteger ("workerModelId"),
                                    members.optionalInteger ("descriptionModelId"));
}

//==============================================================================
PlanEntry::PlanEntry (juce::String sectionToUse, juce::String workerPromptToUse,
                      std::vector<juce::String> parametersToUse)
    : section (std::move (sectionToUse)),
      workerPrompt (std::move (workerPromptToUse)),
      parameters (std::move (parametersToUse))
{
}

std::shared_ptr<PlanEntry> PlanEntry::fromVar (const juce::var& json)
{
    const JsonMembers members (json);
    auto parameters = members.textArray ("parameters");

    // Same rule as in Conversation::fromVar: an empty list is a valid step without parameters, a
    // missing one is an error.
    if (! parameters.has_value())
        throw std::runtime_error ("malformed Plan json");

    return std::make_shared<PlanEntry> (members.text ("section"),
                                        members.text ("workerPrompt"),
                                        std::move (*parameters));
}

//==============================================================================
Model::Model (int idToUse, int providerIdToUse, juce::String providerModelIdToUse,
              std::optional<int> parentModelIdToUse, juce::String nameToUse)
    : id (idToUse),
      providerId (providerIdToUse),
      providerModelId (std::move (providerModelIdToUse)),
      parentModelId (parentModelIdToUse),
      name (std::move (nameToUse))
{
}

std::shared_ptr<Model> Model::fromVar (const juce::var& json)
{
    const JsonMembers members (json);

    // An absent "id" or "providerId" becomes 0, while an absent "parentModelId" stays an empty
    // optional, so a model without a parent differs from one whose parent is 0.
    return std::make_shared<Model> (members.integer ("id"),
                                    members.integer ("providerId"),
                                    members.text ("providerModelId"),
                                    members.optionalInteger ("parentModelId"),
                                    members.text ("name"));
}

//==============================================================================
User::User (juce::String idToUse, juce::String firstnameToUse, juce::String lastnameToUse,
            juce::String imageUrlToUse)
    : id (std::move (idToUse)),
      firstname (std::move (firstnameToUse)),
      lastname (std::move (lastnameToUse)),
      imageUrl (std::move (imageUrlToUse))
{
}

std::shared_ptr<User> User::fromVar (const juce::var& json)
{
    const JsonMembers members (json);

    // Ids are kept as text, so a numeric 12 in the JSON arrives as "12".
    return std::make_shared<User> (members.text ("id"),
                                   members.text ("firstname"),
                                   members.text ("lastname"),
                                   members.text ("imageUrl"));
}

//==============================================================================
Dataset::Dataset (juce::String idToUse, juce::String userIdToUse, juce::String productIdToUse,
                  juce::String nameToUse, juce::String descriptionToUse, juce::String urlToUse)
    : id (std::move (idToUse)),
      user_id (std::move (userIdToUse)),
      product_id (std::move (productIdToUse)),
      name (std::move (nameToUse)),
      description (std::move (descriptionToUse)),
      url (std::move (urlToUse))
{
}

std::shared_ptr<Dataset> Dataset::fromVar (const juce::var& json)
{
    const JsonMembers members (json);

    // The keys "user_id" and "product_id" are spelled with underscores, unlike the camel case keys
    // of the other records. Keys are matched exactly, so a different spelling would silently give
    // an empty string.
    return std::make_shared<Dataset> (members.text ("id"),
                                      members.text ("user_id"),
                                      members.text ("product_id"),
                                      members.text ("name"),
                                      members.text ("description"),
                                      members.text ("url"));
}

} // namespace oq
