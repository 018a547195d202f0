/*
 * Supplies the fixed content that the fake services start from: models, a user, past conversations
 * and ready answers. Each function builds its data afresh and returns it by value, so callers may
 * change what they get. Conversations are assembled from cannedRound and cannedAnswer, the second
 * adding model ids to the first.
 */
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
    // cannedAnswer writes the same three ids into its rounds, so renumbering the models means
    // changing both places.
    catalogue.orchestratorModelId = 1;
    catalogue.workerModelId = 2;
    catalogue.descriptionModelId = 3;
    return catalogue;
}

UserRecord canned::user()
{
    return { userName, "Alex", "Example", "http://127.0.0.1/avatar.png" };
}

// Sets just these four fields; ids and parents are assigned when a template is instantiated.
static RoundRecord cannedRound (const char* role, const char* prompt, Json settings, const char* description)
{
    RoundRecord round;
    round.role = role;
    round.prompt = prompt;
    round.settings = std::move (settings);
    round.description = description;
    return round;
}

/** An answered prompt, as the service keeps it: the prompt on the assistant round, with the models that wrote it. */
static RoundRecord cannedAnswer (const char* prompt, Json settings, const char* description)
{
    auto round = cannedRound ("assistant", prompt, std::move (settings), description);
    round.orchestratorModelId = 1;
    round.workerModelId = 2;
    round.descriptionModelId = 3;
    return round;
}

std::vector<ConversationTemplate> canned::conversations()
{
    const auto settings = [] (double cutoff, double resonance, double attack)
    { return Json::object ({ { "cutoff", cutoff }, { "resonance", resonance }, { "attack", attack } }); };

    const char* const systemMessage = "You are a sound design assistant.";
    const char* const greeting = "Hello! Describe the sound you want.";

    // Rounds stand in conversation order, and each holds the full set of three values, not just
    // those that moved. The "user" round with an empty prompt stands for a change by hand, here
    // attack from 0.8 to 0.05.
    return {
        { "Warm pad",
          "create",
          { cannedRound ("system", systemMessage, settings (0.5, 0.2, 0.1), greeting),
            cannedAnswer ("A warm, slow pad", settings (0.42, 0.2, 0.8),
                          "## What changed\n\n- **cutoff**: 0.5 \xe2\x86\x92 0.42\n- **attack**: 0.1 \xe2\x86\x92 0.8\n\n"
                          "## Why\n\nA lower **cutoff** takes the edge off and a slow **attack** lets the pad swell in.\n") } },
        { "Brighter lead",
          "modify",
          { cannedRound ("system", systemMessage, settings (0.42, 0.2, 0.8), greeting),
            cannedAnswer ("Make it brighter", settings (0.68, 0.25, 0.8), "## What changed\n\n- **cutoff**: 0.42 \xe2\x86\x92 0.68\n"),
            cannedRound ("user", "", settings (0.68, 0.25, 0.05), "*user modifications:*\nattack"),
            cannedAnswer ("Add a little bite", settings (0.7, 0.4, 0.05), "## What changed\n\n- **resonance**: 0.25 \xe2\x86\x92 0.4\n") } },
        { "Short pluck",
          "create",
          { cannedRound ("system", systemMessage, settings (0.55, 0.4, 0.01), greeting) } },
    };
}

std::vector<CannedAnswer> canned::answers()
{
    // The first answer sets fixed values and leaves others, such as resonance, as they are. The
    // second sets none and relies on takeBack: an attack that went from 0.1 to 0.6 returns to
    // 0.35, while a release that was unset before stays at 0.75.
    return {
        { padPrompt,
          Json::object ({ { "cutoff", 0.35 }, { "attack", 0.6 }, { "release", 0.75 }, { "drive", 0.1 } }),
          0.0,
          "A lower **cutoff** and less **drive** take the edge off, a slow **attack** lets the pad swell in "
          "and a long **release** lets it fade out gently." },
        { aBitLessPrompt,
          Json::object(),
          0.5,
          "You asked for a bit less of the last change, so every parameter it moved goes half way back." },
    };
}

} // namespace oqfake
