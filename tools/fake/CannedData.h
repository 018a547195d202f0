#pragma once

#include "AssistantService.h"

#include <vector>

namespace oqfake
{

/** The fixed content of the fake services: a few models, one user, some past conversations
    and the answers to the demo's two prompts. */
namespace canned
{
    inline const char* const userName = "fake-user";

    /** The demo's prompt for its synthesiser (cutoff, resonance, attack, release, drive). */
    inline const char* const padPrompt = "Make it a warm, slow pad";

    /** The demo's second prompt: it takes back half of whatever the answer before it changed. */
    inline const char* const aBitLessPrompt = "A bit less";

    ModelCatalogue models();
    UserRecord user();
    std::vector<ConversationTemplate> conversations();
    std::vector<CannedAnswer> answers();
} // namespace canned

} // namespace oqfake
