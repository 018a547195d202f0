#pragma once

#include "FakeJson.h"

#include <string>
#include <vector>

namespace oqfake
{

/** Settings proposed by the fake assistant, with the parameters it changed. */
struct ProposedSettings
{
    Json settings;
    std::vector<std::string> changedParameters;
};

/** Changes up to three numeric values of `headSettings` that `schema` (a JSON schema with
    "properties") names, keeping within its minimum and maximum; without properties in the
    schema every numeric value may move. When the head has no such value, starts from the
    schema's numeric properties. Parameters named in `prompt` move first; words such as
    "more" or "darker" in it choose the direction. `variation` picks which other parameters
    move and which way, so successive rounds differ.
*/
ProposedSettings proposeSettings (const Json& headSettings, const Json& schema, const std::string& prompt, std::size_t variation);

/** The fake assistant's fixed answer to one prompt, given in place of a proposal. */
struct CannedAnswer
{
    std::string prompt;     ///< matched ignoring letter case, surrounding spaces and a final '.' or '!'
    Json settings;          ///< the values it sets; every other value stays
    double takeBack = 0.0;  ///< the share of the previous answer's changes that it takes back
    std::string reason;     ///< the "Why" of its description
};

/** The answer among `answers` whose prompt `prompt` is, or null. */
const CannedAnswer* findCannedAnswer (const std::vector<CannedAnswer>& answers, const std::string& prompt);

/** `answer` applied to `headSettings`: its settings set, then `takeBack` of each step from
    `previousBefore` to `previousAfter` (the settings around the previous answer) undone.
*/
ProposedSettings applyCannedAnswer (const CannedAnswer& answer, const Json& headSettings, const Json& previousBefore, const Json& previousAfter);

/** The "plan" member of a rounds reply: one entry for the changed parameters. */
Json planFor (const ProposedSettings& proposal, const std::string& prompt);

/** A Markdown description (headings, bullets, bold) of the change from `before` to `after`.
    `verbosity` is "low", "medium" or "high"; anything else reads as "medium". `reason` is
    its "Why"; when empty, a sentence that names the prompt.
*/
std::string describeChange (const std::string& prompt, const Json& before, const Json& after, const std::string& verbosity,
                            const std::string& reason);

} // namespace oqfake
