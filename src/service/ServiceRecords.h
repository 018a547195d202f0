#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace oq
{

/*  The records that the assistant and account services answer with.

    Each fromVar reads an already parsed JSON value leniently: an absent or null key gives
    the field's default ("", 0, an empty optional, a void var, time zero), other types are
    converted as juce::var converts them, and a value that is not an object reads as an
    object without keys. An optional<int> holds a value exactly when the key is present,
    so a JSON null gives a held 0. Only the two array members noted below make a parse
    throw. The functions are pure; call them on the thread that owns the value (the
    message thread for service replies).
*/

/** One conversation as the service keeps it. */
struct Conversation
{
    Conversation (juce::String id, juce::String name, juce::String intent,
                  std::vector<juce::String> roundIds, juce::Time modifiedAt);

    /** Throws when "roundIds" is absent or not an array. */
    static std::shared_ptr<Conversation> fromVar (const juce::var& json);

    juce::String id;
    juce::String name;
    juce::String intent;
    std::vector<juce::String> roundIds; // in conversation order; the last is the latest
    juce::Time modifiedAt;
};

/** One round of a conversation. */
struct Round
{
    Round (juce::String id, juce::String parentRoundId, juce::String role, juce::String prompt,
           juce::var settings, juce::String description, juce::String intent,
           std::optional<int> orchestratorModelId, std::optional<int> workerModelId,
           std::optional<int> descriptionModelId);

    /** Never throws for a JSON shape. */
    static std::shared_ptr<Round> fromVar (const juce::var& json);

    juce::String id;
    juce::String parentRoundId;
    juce::String role;
    juce::String prompt;
    juce::var settings; // shares its data with the reply
    juce::String description;
    juce::String intent;
    std::optional<int> orchestratorModelId;
    std::optional<int> workerModelId;
    std::optional<int> descriptionModelId;
};

/** One step of the plan that the service returns with new rounds. */
struct PlanEntry
{
    PlanEntry (juce::String section, juce::String workerPrompt, std::vector<juce::String> parameters);

    /** Throws std::runtime_error ("malformed Plan json") when "parameters" is absent or not an
        array, before any other key is read. */
    static std::shared_ptr<PlanEntry> fromVar (const juce::var& json);

    juce::String section;
    juce::String workerPrompt;
    std::vector<juce::String> parameters; // parameter names
};

/** One language model offered by the service. */
struct Model
{
    Model (int id, int providerId, juce::String providerModelId,
           std::optional<int> parentModelId, juce::String name);

    /** Never throws for a JSON shape. */
    static std::shared_ptr<Model> fromVar (const juce::var& json);

    int id;
    int providerId;
    juce::String providerModelId;
    std::optional<int> parentModelId;
    juce::String name;
};

/** The signed-in account. */
struct User
{
    User (juce::String id, juce::String firstname, juce::String lastname, juce::String imageUrl);

    /** Never throws for a JSON shape. */
    static std::shared_ptr<User> fromVar (const juce::var& json);

    juce::String id;
    juce::String firstname;
    juce::String lastname;
    juce::String imageUrl;
};

/** A dataset created on the service; its content goes to url. */
struct Dataset
{
    Dataset (juce::String id, juce::String user_id, juce::String product_id,
             juce::String name, juce::String description, juce::String url);

    /** Never throws for a JSON shape. */
    static std::shared_ptr<Dataset> fromVar (const juce::var& json);

    juce::String id;
    juce::String user_id;
    juce::String product_id;
    juce::String name;
    juce::String description;
    juce::String url;
};

} // namespace oq
