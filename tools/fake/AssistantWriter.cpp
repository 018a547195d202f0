/*
 * Makes up the fake assistant's answers by rule: new settings for a prompt, a plan naming what
 * moved and a Markdown text about it. New settings come from proposeSettings, which nudges numbers
 * chosen by schema, prompt and variation, or from applyCannedAnswer, once findCannedAnswer has
 * matched the prompt. Both work on a copy of the head settings and return a ProposedSettings,
 * whose changedParameters feed planFor, while describeChange compares two settings objects itself.
 * Nothing is kept between calls, so equal arguments give equal results.
 */
#include "AssistantWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace oqfake
{

namespace
{
    constexpr std::size_t maximumChanges = 3;

    // A property without a type, or with a list of types, counts as not numeric, because stringOr
    // then gives the empty fallback.
    bool isNumericProperty (const Json& property)
    {
        const auto type = property["type"].stringOr ("");
        return type == "number" || type == "integer";
    }

    /** Divided rather than multiplied back, so that 0.575 stays 0.575 and prints so. */
    double roundToThousandths (double value)
    {
        return std::round (value * 1000.0) / 1000.0;
    }

    // Moves the value one step: a tenth of the range when both limits are known, 0.15 for values
    // up to 1 in size without limits, and ten percent for larger ones.
    double nudged (double value, const Json& property, bool upwards)
    {
        const bool bounded = property["minimum"].isNumber() && property["maximum"].isNumber();
        const double direction = upwards ? 1.0 : -1.0;
        double result;

        if (bounded)
        {
            const double low = property["minimum"].asNumber();
            const double high = property["maximum"].asNumber();
            result = value + direction * (high - low) * 0.1;

            // A step that would leave the range goes the other way, so a value near its limit
            // still moves: within 0 to 1, 0.95 upwards reaches 1.05 and becomes 0.85 instead.
            if (result > high || result < low)
                result = value - direction * (high - low) * 0.1;

            // Matters when the value itself began outside the range: 1.5 within 0 to 1 is turned
            // back to 1.4 and ends at 1.
            result = std::clamp (result, low, high);
        }
        else if (std::fabs (value) <= 1.0)
        {
            // Without limits, a value this small is kept within 0 to 1. At 1 an upward step clamps
            // back to 1, so the check below steps down to 0.85.
            result = std::clamp (value + direction * 0.15, 0.0, 1.0);

            if (result == value)
                result = std::clamp (value - direction * 0.15, 0.0, 1.0);
        }
        else
        {
            result = value * (upwards ? 1.1 : 0.9);
        }

        // A small step can round back to the old whole number, so a full unit is taken instead: 2
        // upwards within 0 to 4 gives 2.4, which rounds to 2, so 3 is returned.
        if (property["type"].stringOr ("") == "integer")
            return std::round (result) == value ? value + direction : std::round (result);

        return roundToThousandths (result);
    }

    std::string lowerCase (std::string text)
    {
        // The cast is needed because tolower is undefined for negative char values.
        for (auto& c : text)
            c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));

        return text;
    }

    /** +1 when the prompt asks for more of something, -1 for less, 0 when it does not say. */
    int directionAskedFor (const std::string& lowerPrompt)
    {
        // Words are found anywhere in the text, even inside longer words, and this list wins over
        // the next: "more bass but softer" gives -1.
        for (auto* word : { "less", "darker", "softer", "lower", "shorter", "slower", "quieter", "reduce", "decrease", "down" })
            if (lowerPrompt.find (word) != std::string::npos)
                return -1;

        for (auto* word : { "more", "brighter", "louder", "higher", "longer", "faster", "increase", "bite", "up" })
            if (lowerPrompt.find (word) != std::string::npos)
                return 1;

        return 0;
    }

    /** The prompt as canned answers match it: lower case, without surrounding spaces or a final '.' or '!'. */
    std::string matchingForm (const std::string& prompt)
    {
        const auto first = prompt.find_first_not_of (" \t\r\n");
        // The whole trailing run of these characters goes, so " A bit less!! " becomes "a bit
        // less".
        const auto last = prompt.find_last_not_of (" \t\r\n.!");
        return first == std::string::npos || last < first ? std::string() : lowerCase (prompt.substr (first, last - first + 1));
    }

    std::string valueText (const Json& value)
    {
        return value.isNull() ? std::string ("unset") : value.dump();
    }
} // namespace

ProposedSettings proposeSettings (const Json& headSettings, const Json& schema, const std::string& prompt, std::size_t variation)
{
    const auto& properties = schema["properties"];
    ProposedSettings proposal;
    proposal.settings = headSettings.isObject() ? headSettings : Json::object();

    std::vector<std::string> candidates;

    for (auto& member : proposal.settings.members())
        if (member.second.isNumber() && (! properties.isObject() || properties.has (member.first)))
            candidates.push_back (member.first);

    if (candidates.empty())
    {
        // Numeric properties start at the middle of their limits (20 and 100 give 60) or at 0.5.
        // Those not nudged below stay in the settings at that start but are missing from
        // changedParameters.
        for (auto& property : properties.members())
        {
            if (! isNumericProperty (property.second))
                continue;

            const auto& low = property.second["minimum"];
            const auto& high = property.second["maximum"];
            const double start = low.isNumber() && high.isNumber() ? (low.asNumber() + high.asNumber()) / 2.0 : 0.5;
            proposal.settings.set (property.first, start);
            candidates.push_back (property.first);
        }
    }

    // Returning here also keeps the modulo below from dividing by zero.
    if (candidates.empty())
        return proposal;

    const auto lowerPrompt = lowerCase (prompt);
    const auto direction = directionAskedFor (lowerPrompt);
    // The rotation lets variation pick who comes first, and the stable partition then moves named
    // parameters ahead without disturbing that order. With a, b, c, d, e and variation 7 the order
    // is c, d, e, a, b; if the prompt names only b, then b, c and d move.
    std::rotate (candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t> (variation % candidates.size()), candidates.end());
    std::stable_partition (candidates.begin(), candidates.end(), [&] (const std::string& name)
                           { return lowerPrompt.find (lowerCase (name)) != std::string::npos; });

    const auto changes = std::min (maximumChanges, candidates.size());

    for (std::size_t i = 0; i < changes; ++i)
    {
        const auto& name = candidates[i];
        // A direction from the prompt holds for every change. Otherwise the ways alternate:
        // variation 1 gives down, up, down.
        const bool upwards = direction != 0 ? direction > 0 : (variation + i) % 2 == 0;
        proposal.settings.set (name, nudged (proposal.settings[name].asNumber(), properties[name], upwards));
        proposal.changedParameters.push_back (name);
    }

    return proposal;
}

// The first match wins. The pointer refers into the caller's vector and is valid only while that
// vector stays unchanged.
const CannedAnswer* findCannedAnswer (const std::vector<CannedAnswer>& answers, const std::string& prompt)
{
    const auto wanted = matchingForm (prompt);
    const auto found = std::find_if (answers.begin(), answers.end(), [&] (const CannedAnswer& answer)
                                     { return matchingForm (answer.prompt) == wanted; });
    return found != answers.end() ? &*found : nullptr;
}

ProposedSettings applyCannedAnswer (const CannedAnswer& answer, const Json& headSettings, const Json& previousBefore, const Json& previousAfter)
{
    ProposedSettings proposal;
    proposal.settings = headSettings.isObject() ? headSettings : Json::object();

    const auto change = [&] (const std::string& name, Json value)
    {
        // Setting a value that is already there does not count as a change, so it stays out of the
        // plan.
        if (proposal.settings[name] == value)
            return;

        proposal.settings.set (name, std::move (value));
        proposal.changedParameters.push_back (name);
    };

    for (auto& member : answer.settings.members())
        change (member.first, member.second);

    if (answer.takeBack > 0.0)
    {
        for (auto& member : previousAfter.members())
        {
            const auto& before = previousBefore[member.first];
            const auto& head = proposal.settings[member.first];

            // The share is taken off the current value, so edits made since the previous answer
            // survive: a step from 0.5 to 0.35 with takeBack 0.5 adds 0.075 to whatever the head
            // holds now. A parameter that had no number before that answer is left alone.
            if (member.second.isNumber() && before.isNumber() && head.isNumber() && member.second != before)
                change (member.first, roundToThousandths (head.asNumber() - answer.takeBack * (member.second.asNumber() - before.asNumber())));
        }
    }

    return proposal;
}

Json planFor (const ProposedSettings& proposal, const std::string& prompt)
{
    auto parameters = Json::array();

    for (auto& name : proposal.changedParameters)
        parameters.push (name);

    auto plan = Json::array();

    if (! proposal.changedParameters.empty())
        plan.push (Json::object ({ { "section", "Sound" },
                                   { "workerPrompt", "Adjust the sound for: " + prompt },
                                   { "parameters", parameters } }));

    return plan;
}

std::string describeChange (const std::string& prompt, const Json& before, const Json& after, const std::string& verbosity,
                            const std::string& reason)
{
    std::string bullets;

    // Walks the new settings, so a parameter found only in the old ones is not listed, while a
    // newly added one is shown as coming from "unset".
    for (auto& member : after.members())
        if (before[member.first] != member.second)
            bullets += "- **" + member.first + "**: " + valueText (before[member.first]) + " \xe2\x86\x92 " + member.second.dump() + "\n";

    if (bullets.empty())
        bullets = "- No parameter changed.\n";

    std::string text = "## What changed\n\n" + bullets;

    if (verbosity == "low")
        return text;

    text += "\n## Why\n\n"
          + (! reason.empty() ? reason
                              : "You asked for **" + (prompt.empty() ? std::string ("a change") : prompt)
                                    + "**, so these parameters moved by a small step.")
          + "\n";

    if (verbosity == "high")
        text += "\n### Try next\n\n- Undo the change if it went too far.\n- Ask for a **smaller** or **larger** step.\n";

    return text;
}

} // namespace oqfake
