/*
 * Makes the client's rounds and keeps them in step with the service's records. The factories build
 * a round as local, received or loading; later records overwrite its fields through
 * takeFromServer, and the update methods then tell the listeners. A description request runs
 * asynchronously: generateDescription marks the round pending and busy, and both the reply and the
 * failure end in endDescriptionRequest, which undoes both marks. Model names are looked up in the
 * api's cache when a record is taken, so a model cached later shows up only after another update.
 */
#include "assistant/ClientRound.h"

#include "assistant/OqAssistantServer.h"
#include "service/OqApi.h"
#include "service/ServiceRecords.h"

namespace oq
{
namespace
{
    juce::String displayNameOf (OqApi& api, const std::optional<int>& modelId)
    {
        if (! modelId.has_value())
            return {};

        const auto model = api.modelCache->get (*modelId);
        // A name without a slash is kept whole: "group/model-a" gives "model-a", and "model-a"
        // stays "model-a".
        return model != nullptr ? model->name.fromLastOccurrenceOf ("/", false, false) : juce::String();
    }
} // namespace

ModelNames modelNamesFor (OqApi& api, const Round& round)
{
    return { displayNameOf (api, round.orchestratorModelId),
             displayNameOf (api, round.workerModelId),
             displayNameOf (api, round.descriptionModelId) };
}

ClientRound::ClientRound (ConstructionKey, OqAssistantServer& s, juce::String roundId, Role r)
    : server (&s), id (std::move (roundId)), role (r)
{
}

ClientRound::~ClientRound()
{
    // A request still running when the round dies can no longer lock its weak reference and so
    // never reaches endDescriptionRequest; the busy entry has to go here.
    server->forgetBusy (this);
}

std::shared_ptr<ClientRound> ClientRound::createLocal (OqAssistantServer& server,
                                                       Role role,
                                                       const juce::String& prompt,
                                                       const juce::var& settings,
                                                       const juce::String& description)
{
    auto round = std::make_shared<ClientRound> (ConstructionKey(), server, makeLocalId(), role);
    round->prompt = prompt;
    round->settings = settings;
    round->description = description;
    return round;
}

std::shared_ptr<ClientRound> ClientRound::fromServer (OqAssistantServer& server,
                                                      const std::shared_ptr<Round>& record,
                                                      const Plan& plan)
{
    jassert (record != nullptr);
    auto round = std::make_shared<ClientRound> (ConstructionKey(), server, record->id, Role::unknown);
    // Replaces the unknown role given to the constructor. Nobody can be listening yet, so the
    // notifying updateFromServer is not needed.
    round->takeFromServer (*record);
    round->plan = plan;
    return round;
}

std::shared_ptr<ClientRound> ClientRound::createLoading (OqAssistantServer& server, const juce::String& id)
{
    auto round = std::make_shared<ClientRound> (ConstructionKey(), server, id, Role::unknown);
    round->description = "loading";
    return round;
}

ClientRound::Role ClientRound::roleFromText (const juce::String& text)
{
    if (text == "user")
        return Role::user;

    if (text == "assistant")
        return Role::assistant;

    return Role::system;
}

juce::String ClientRound::roleName (Role role)
{
    switch (role)
    {
        case Role::system:    return "system";
        case Role::user:      return "user";
        case Role::assistant: return "assistant";
        case Role::unknown:   break;
    }

    return "unkown";
}

juce::String ClientRound::makeLocalId()
{
    return juce::Uuid().toString();
}

juce::var ClientRound::toVar() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("id", id);
    object->setProperty ("parentRoundId", parentRoundId);
    object->setProperty ("role", roleName (role));
    object->setProperty ("prompt", prompt);
    object->setProperty ("settings", settings);
    object->setProperty ("description", description);
    // The var holds the object by reference count from here on; release keeps the unique_ptr from
    // deleting it as well.
    return object.release();
}

void ClientRound::setSettings (const juce::var& newSettings)
{
    // Copying a var that holds an object shares that object, so a later change made to it in place
    // also shows in this round.
    settings = newSettings;
}

void ClientRound::setLocalDescription (const juce::String& text)
{
    // A round with a parent came from the service, whose description must not be overwritten
    // locally.
    if (parentRoundId.isNotEmpty())
        return;

    description = text;
    notifyChanged();
}

void ClientRound::updateModelNames (const Round& record)
{
    modelNames = modelNamesFor (server->getApi(), record);
    notifyChanged();
}

void ClientRound::updateFromServer (const Round& record)
{
    // The object stays the same, so listeners registered on a loading placeholder see it fill in.
    takeFromServer (record);
    notifyChanged();
}

void ClientRound::takeFromServer (const Round& record)
{
    parentRoundId = record.parentRoundId;
    role = roleFromText (record.role);
    prompt = record.prompt;
    settings = record.settings;
    description = record.description;
    modelNames = modelNamesFor (server->getApi(), record);
}

void ClientRound::generateDescription (AssistantServer::Verbosity verbosity, const std::optional<int>& descriptionModelId)
{
    error.clear();
    notifyChanged();

    // An idle round notifies twice, once for the cleared error and once for the flag; a round
    // already pending notifies only for the error.
    if (! descriptionPending)
    {
        descriptionPending = true;
        notifyChanged();
    }

    server->addBusy (this);

    // Needs a round already owned by a shared_ptr, since shared_from_this throws otherwise. The
    // weak reference lets the round die while the request runs; its callbacks then do nothing.
    const std::weak_ptr<ClientRound> weakRound = shared_from_this();

    server->getApi().requestDescription (
        id, verbosity, descriptionModelId,
        [weakRound] (std::shared_ptr<Round> reply)
        {
            if (auto round = weakRound.lock())
                round->descriptionArrived (reply);
        },
        [weakRound] (std::optional<int>, std::optional<int>, const juce::String& message)
        {
            if (auto round = weakRound.lock())
                round->descriptionFailed (message);
        });
}

void ClientRound::descriptionArrived (const std::shared_ptr<Round>& reply)
{
    // A null reply changes no text but still ends the request, or the round would stay pending.
    // From a real reply only the model names and the description are taken.
    if (reply != nullptr)
    {
        modelNames = modelNamesFor (server->getApi(), *reply);
        description = reply->description;
        notifyChanged();
    }

    endDescriptionRequest();
}

void ClientRound::descriptionFailed (const juce::String& message)
{
    error = message;
    notifyChanged();
    endDescriptionRequest();
}

void ClientRound::endDescriptionRequest()
{
    if (descriptionPending)
    {
        descriptionPending = false;
        // Listeners are told before the busy entry is removed, so during this call the flag is
        // already false while the server still counts the round as busy.
        notifyChanged();
    }

    server->removeBusy (this);
}

void ClientRound::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ClientRound::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ClientRound::notifyChanged()
{
    listeners.call ([this] (Listener& l) { l.roundChanged (this); });
}

} // namespace oq
