/*
 * Builds one large, deterministic conversation reply as JSON text and turns such a reply back into
 * service records. settingsJson feeds roundJson, which feeds conversationReplyText, and the text
 * is kept after the first call. Once parsed, it goes through readConversationReply.
 * settingsTextBytesPerRound measures the same generated settings, so its mean matches what the
 * reply holds.
 */
#include "ConversationReply.h"

namespace oqbench
{
namespace
{
    juce::var settingsJson (int index)
    {
        // The object is reference counted: the var returned below takes it over, so nothing here
        // deletes it.
        auto* settings = new juce::DynamicObject();

        // Both name and value follow from the numbers: parameter 5 of round 3 becomes osc2_param_5
        // with 5 * 0.125 + 3 * 0.001 = 0.628. The small index term makes the settings differ from
        // round to round.
        for (int parameter = 0; parameter < 24; ++parameter)
            settings->setProperty ("osc" + juce::String (parameter % 3) + "_param_" + juce::String (parameter),
                                   parameter * 0.125 + index * 0.001);

        settings->setProperty ("filter_type", "lowpass_24");
        settings->setProperty ("arp_enabled", index % 2 == 0);
        return juce::var (settings);
    }

    juce::var roundJson (int index)
    {
        auto* round = new juce::DynamicObject();
        round->setProperty ("id", "round-" + juce::String (index));
        // Rounds form a single chain: round 0 has an empty parent, round 3 names round-2. Roles
        // alternate along it, starting with the user.
        round->setProperty ("parentRoundId", index == 0 ? juce::String() : "round-" + juce::String (index - 1));
        round->setProperty ("role", index % 2 == 0 ? "user" : "assistant");
        round->setProperty ("prompt", "Make the pad warmer and a little wider, with a slower attack");
        round->setProperty ("settings", settingsJson (index));
        round->setProperty ("description", "## What changed\n\n- **Filter cutoff** down to soften the top end\n"
                                           "- **Attack** longer for a slower swell\n- **Unison spread** wider\n");
        round->setProperty ("intent", "warm pad");
        round->setProperty ("orchestratorModelId", 3);
        round->setProperty ("workerModelId", 4);
        round->setProperty ("descriptionModelId", 5);
        return juce::var (round);
    }
} // namespace

const juce::String& conversationReplyText()
{
    // Built by the first caller and kept until the program ends, so the returned reference stays
    // valid and later calls cost no building.
    static const juce::String text = []
    {
        juce::Array<juce::var> roundIds, rounds;

        for (int index = 0; index < conversationRoundCount; ++index)
        {
            // Must spell the id exactly as roundJson does, since these entries are what tie the
            // conversation to its rounds; both lists also keep the same order.
            roundIds.add ("round-" + juce::String (index));
            rounds.add (roundJson (index));
        }

        auto* conversation = new juce::DynamicObject();
        conversation->setProperty ("id", "conversation-1");
        conversation->setProperty ("name", "Warm pads");
        conversation->setProperty ("intent", "warm pad");
        conversation->setProperty ("roundIds", roundIds);
        conversation->setProperty ("modifiedAt", "2026-12-21T22:30:00.000Z");

        auto* reply = new juce::DynamicObject();
        reply->setProperty ("conversation", juce::var (conversation));
        reply->setProperty ("rounds", rounds);
        // The flag asks for one line without indentation, the same form settingsTextBytesPerRound
        // measures.
        return juce::JSON::toString (juce::var (reply), true);
    }();

    return text;
}

ConversationRecords readConversationReply (const juce::var& reply)
{
    ConversationRecords records;
    records.conversation = oq::Conversation::fromVar (reply["conversation"]);

    // getArray gives null when "rounds" is absent or not an array; the records then simply hold no
    // rounds.
    if (const auto* elements = reply["rounds"].getArray())
    {
        records.rounds.reserve ((size_t) elements->size());

        for (const auto& element : *elements)
            records.rounds.push_back (oq::Round::fromVar (element));
    }

    return records;
}

double settingsTextBytesPerRound()
{
    double total = 0.0;

    for (int index = 0; index < conversationRoundCount; ++index)
        total += (double) juce::JSON::toString (settingsJson (index), true).getNumBytesAsUTF8();

    return total / conversationRoundCount;
}

} // namespace oqbench
