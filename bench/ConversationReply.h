#pragma once

#include "service/ServiceRecords.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace oqbench
{

/** The number of rounds in conversationReplyText. */
constexpr int conversationRoundCount = 1000;

/** {"conversation": {..., "roundIds": [...]}, "rounds": [...]} as the service writes it:
    one conversation of conversationRoundCount rounds, each with 26 settings, a prompt, a
    Markdown description and its model ids. Made once; any thread after the first call. */
const juce::String& conversationReplyText();

/** The mean length in bytes of one round's settings written as one-line JSON. */
double settingsTextBytesPerRound();

/** A conversation reply read through the record parsers, as the service client reads it. */
struct ConversationRecords
{
    std::shared_ptr<oq::Conversation> conversation;
    std::vector<std::shared_ptr<oq::Round>> rounds;
};

/** Reads reply's "conversation" and each element of its "rounds"; throws as the parsers
    do. Pure. */
ConversationRecords readConversationReply (const juce::var& reply);

} // namespace oqbench
