#include "CannedData.h"

namespace oqfake
{

ModelCatalogue canned::models()
{
    ModelCatalogue catalogue;
    catalogue.models = { { 1, 1, "orchestrator-large", std::nullopt, "acme/sonic/model-orchestra" },
                         { 2, 1, "worker-medium", 1, "acme/sonic/model-worker" },
                         { 3, 2, "writer-small", std::nullopt, "quill/prose/model-x" },
                         { 4, 2, "writer-large", 3, "quill/prose/model-x-large" } };
    catalogue.orchestratorModelId = 1;
    catalogue.workerModelId = 2;
    catalogue.descriptionModelId = 3;
    return catalogue;
}

UserRecord canned::user()
{
    return { userName, "Alex", "Example", "http://127.0.0.1/avatar.png" };
}

static RoundRecord cannedRound (const char* role, const char* prompt, Json settings, const char* description)
{
    RoundRecord round;
    round.role = role;
    round.prompt = prompt;
    round.settings = std::move (settings);
    round.description = description;
    return round;
}

std::vector<ConversationTemplate> canned::conversations()
{
    const auto pad = Json::object ({ { "cutoff", 0.42 }, { "resonance", 0.2 }, { "attack", 0.8 } });
    const auto brighter = Json::object ({ { "cutoff", 0.68 }, { "resonance", 0.25 }, { "attack", 0.8 } });
    const auto pluck = Json::object ({ { "cutoff", 0.55 }, { "resonance", 0.4 }, { "attack", 0.01 } });

    return {
        { "Warm pad",
          "create",
          { cannedRound ("system", "You are a sound design assistant.", pad, "Hello! Describe the sound you want."),
            cannedRound ("user", "A warm, slow pad", Json(), ""),
            cannedRound ("assistant", "A warm, slow pad", pad, "## What changed\n\n- **attack**: 0.1 \xe2\x86\x92 0.8\n") } },
        { "Brighter lead",
          "modify",
          { cannedRound ("system", "You are a sound design assistant.", pad, "Hello! Describe the sound you want."),
            cannedRound ("user", "Make it brighter", Json(), ""),
            cannedRound ("assistant", "Make it brighter", brighter, "## What changed\n\n- **cutoff**: 0.42 \xe2\x86\x92 0.68\n") } },
        { "Short pluck",
          "create",
          { cannedRound ("system", "You are a sound design assistant.", pluck, "Hello! Describe the sound you want.") } },
    };
}

} // namespace oqfake
