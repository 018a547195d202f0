/*
 * Feeds small pieces of JSON through each record's fromVar and compares the resulting fields with
 * expected values. A piece travels as text: a helper wraps it in an object, parseJson parses that,
 * and a reader lambda calls fromVar and picks out one field. Tables of readers are crossed with
 * tables of conversions, so a conversion rule is written once and applied to each field listed for
 * that type. Further tests cover the array members whose absence makes a parse fail, values that
 * are not objects, and whole replies. The tables are constant and the tests build their own JSON,
 * so the tests can run in any order.
 */
#include "service/ServiceRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace oq;

namespace
{
    // Marks a member that the object under test leaves out.
    constexpr const char* absent = nullptr;

    // Uses EXPECT because ASSERT needs a function returning void. Text that does not parse
    // therefore fails the test but still returns whatever parsed holds, and the caller carries on
    // with it.
    juce::var parseJson (const juce::String& text)
    {
        juce::var parsed;
        const auto result = juce::JSON::parse (text, parsed);
        EXPECT_TRUE (result.wasOk()) << text << ": " << result.getErrorMessage();
        return parsed;
    }

    // A record object with one member under test. The two arrays that Conversation and
    // PlanEntry require are always there, so every field of every record can be read.
    juce::var objectWithMember (const char* key, const char* memberJson)
    {
        // The object stays open here and is closed in the return. Key "id" with member text 42
        // gives {"roundIds": [], "parameters": [], "id": 42}. Passing roundIds or parameters as
        // the key would write it twice, so tests of those two members build their objects another
        // way.
        juce::String text ("{\"roundIds\": [], \"parameters\": []");

        // This compares pointers, not text. The four-letter text "null" is not absent: it writes a
        // member that is present and holds a JSON null, and the optional integers depend on that
        // difference.
        if (memberJson != absent)
            text << ", \"" << key << "\": " << memberJson;

        return parseJson (text + "}");
    }

    // An object holding only the given member, or no members at all.
    juce::var objectWithOnly (const char* key, const char* memberJson)
    {
        if (memberJson == absent)
            return parseJson ("{}");

        return parseJson (juce::String ("{\"") + key + "\": " + memberJson + "}");
    }

    // A value as the reply handlers hand it over: one member picked out of a reply.
    juce::var replyMember (const char* memberJson)
    {
        // The wrapper object is needed because juce::JSON::parse accepts only an object or an
        // array at the top level, so a bare 5 or "id" would be a parse error. Returning by value
        // copies the member out before the temporary object is destroyed.
        return parseJson (juce::String ("{\"member\": ") + memberJson + "}")["member"];
    }

    // Gives traces a readable word where the pointer is null. It also keeps a null pointer from
    // being used as text.
    juce::String describe (const char* memberJson)
    {
        return memberJson == absent ? "(absent)" : memberJson;
    }

    // Ties a JSON key to the code that reads it back. The key is what gets written into the object
    // and read must return the field filled from that same key, so the two have to change
    // together; name appears only in failure traces. std::function is needed because each lambda
    // in a table has a type of its own.
    template <typename Value>
    struct FieldReader
    {
        const char* name;
        const char* key;
        std::function<Value (const juce::var&)> read;
    };

    // The member is raw JSON, so quotes belong to it: "\"7\"" is a string holding 7, while "7" is
    // the number. A null pointer leaves the key out.
    template <typename Value>
    struct ConversionCase
    {
        const char* memberJson;
        Value expected;
    };

    // Runs the full cross product: the text test's 23 fields and 10 cases make 230 checks. EXPECT
    // keeps going after a mismatch, so one run shows all the failing pairs.
    template <typename Value>
    void expectEveryFieldConverts (const std::vector<FieldReader<Value>>& fields,
                                   const std::vector<ConversionCase<Value>>& cases)
    {
        for (const auto& field : fields)
        {
            for (const auto& c : cases)
            {
                // The trace lasts for one pass of the inner loop. Without it a failure would point
                // at the same line whichever field and case caused it.
                SCOPED_TRACE (juce::String (field.name) + " from " + describe (c.memberJson));
                EXPECT_EQ (field.read (objectWithMember (field.key, c.memberJson)), c.expected);
            }
        }
    }
} // namespace

//==============================================================================
// Every field reads its own key with its type's conversion; a field that reads
// another key, or takes another constructor slot, fails the present-value cases.

TEST (ServiceRecordFields, textFieldsTakeTheValuesTextForm)
{
    // The lambdas' deduced return type is a plain juce::String, so the text is copied out and does
    // not depend on how long the record lives. A new text field needs one row here to get all the
    // conversions below.
    const std::vector<FieldReader<juce::String>> fields {
        { "Conversation.id",       "id",            [] (const juce::var& v) { return Conversation::fromVar (v)->id; } },
        { "Conversation.name",     "name",          [] (const juce::var& v) { return Conversation::fromVar (v)->name; } },
        { "Conversation.intent",   "intent",        [] (const juce::var& v) { return Conversation::fromVar (v)->intent; } },
        { "Round.id",              "id",            [] (const juce::var& v) { return Round::fromVar (v)->id; } },
        { "Round.parentRoundId",   "parentRoundId", [] (const juce::var& v) { return Round::fromVar (v)->parentRoundId; } },
        { "Round.role",            "role",          [] (const juce::var& v) { return Round::fromVar (v)->role; } },
        { "Round.prompt",          "prompt",        [] (const juce::var& v) { return Round::fromVar (v)->prompt; } },
        { "Round.description",     "description",   [] (const juce::var& v) { return Round::fromVar (v)->description; } },
        { "Round.intent",          "intent",        [] (const juce::var& v) { return Round::fromVar (v)->intent; } },
        { "PlanEntry.section",     "section",       [] (const juce::var& v) { return PlanEntry::fromVar (v)->section; } },
        { "PlanEntry.workerPrompt", "workerPrompt", [] (const juce::var& v) { return PlanEntry::fromVar (v)->workerPrompt; } },
        { "Model.providerModelId", "providerModelId", [] (const juce::var& v) { return Model::fromVar (v)->providerModelId; } },
        { "Model.name",            "name",          [] (const juce::var& v) { return Model::fromVar (v)->name; } },
        { "User.id",               "id",            [] (const juce::var& v) { return User::fromVar (v)->id; } },
        { "User.firstname",        "firstname",     [] (const juce::var& v) { return User::fromVar (v)->firstname; } },
        { "User.lastname",         "lastname",      [] (const juce::var& v) { return User::fromVar (v)->lastname; } },
        { "User.imageUrl",         "imageUrl",      [] (const juce::var& v) { return User::fromVar (v)->imageUrl; } },
        { "Dataset.id",            "id",            [] (const juce::var& v) { return Dataset::fromVar (v)->id; } },
        { "Dataset.user_id",       "user_id",       [] (const juce::var& v) { return Dataset::fromVar (v)->user_id; } },
        { "Dataset.product_id",    "product_id",    [] (const juce::var& v) { return Dataset::fromVar (v)->product_id; } },
        { "Dataset.name",          "name",          [] (const juce::var& v) { return Dataset::fromVar (v)->name; } },
        { "Dataset.description",   "description",   [] (const juce::var& v) { return Dataset::fromVar (v)->description; } },
        { "Dataset.url",           "url",           [] (const juce::var& v) { return Dataset::fromVar (v)->url; } },
    };

    // An absent key, a null and an empty string all give empty text, so a reader of these fields
    // cannot tell them apart. Booleans come out as 1 and 0, which is how juce::var writes them,
    // not as words. The accented case sends JSON escapes and expects the same characters as UTF-8
    // bytes, U+00E9 being c3 a9; CharPointer_UTF8 is needed because juce::String takes a plain
    // char pointer as ASCII.
    expectEveryFieldConverts<juce::String> (fields, {
        { absent,                     "" },
        { "null",                     "" },
        { "\"Warm pad\"",             "Warm pad" },
        { "\"\"",                     "" },
        { "\"caf\\u00e9 \\u266b\"",   juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x99\xab")) },
        { "42",                       "42" },
        { "-7",                       "-7" },
        { "1.5",                      "1.5" },
        { "true",                     "1" },
        { "false",                    "0" },
    });
}

// Unlike the optional integers in the next test, these fields have no state for a missing value:
// absent, null and unreadable text all end up as 0.
TEST (ServiceRecordFields, integerFieldsConvertAsVarDoes)
{
    const std::vector<FieldReader<int>> fields {
        { "Model.id",         "id",         [] (const juce::var& v) { return Model::fromVar (v)->id; } },
        { "Model.providerId", "providerId", [] (const juce::var& v) { return Model::fromVar (v)->providerId; } },
    };

    // Fractions are cut off, not rounded, so 7.9 gives 7. Text is read as a number where it holds
    // one, so "7" gives 7 and "abc" gives 0.
    expectEveryFieldConverts<int> (fields, {
        { absent,    0 },
        { "null",    0 },
        { "7",       7 },
        { "-2",      -2 },
        { "\"7\"",   7 },
        { "7.9",     7 },
        { "\"abc\"", 0 },
        { "true",    1 },
    });
}

// Presence of the key alone decides whether the optional is set; the value only decides which
// number it holds.
TEST (ServiceRecordFields, optionalIntegersAreHeldExactlyWhenTheKeyIsPresent)
{
    const std::vector<FieldReader<std::optional<int>>> fields {
        { "Round.orchestratorModelId", "orchestratorModelId", [] (const juce::var& v) { return Round::fromVar (v)->orchestratorModelId; } },
        { "Round.workerModelId",       "workerModelId",       [] (const juce::var& v) { return Round::fromVar (v)->workerModelId; } },
        { "Round.descriptionModelId",  "descriptionModelId",  [] (const juce::var& v) { return Round::fromVar (v)->descriptionModelId; } },
        { "Model.parentModelId",       "parentModelId",       [] (const juce::var& v) { return Model::fromVar (v)->parentModelId; } },
    };

    // The first two rows are the point of the table: leaving the key out gives nullopt, while a
    // null under the key gives an optional holding 0. Code that checks has_value() therefore sees
    // a null id as present.
    expectEveryFieldConverts<std::optional<int>> (fields, {
        { absent,    std::nullopt },
        { "null",    0 },
        { "5",       5 },
        { "0",       0 },
        { "-1",      -1 },
        { "\"7\"",   7 },
        { "7.9",     7 },
        { "\"abc\"", 0 },
    });
}

TEST (ServiceRecordFields, modifiedAtIsReadAsIso8601WithTimeZeroForAnythingElse)
{
    // The time is compared as milliseconds since 1970, so a mismatch prints two plain numbers.
    const std::vector<FieldReader<juce::int64>> fields {
        { "Conversation.modifiedAt", "modifiedAt", [] (const juce::var& v) { return Conversation::fromVar (v)->modifiedAt.toMilliseconds(); } },
    };

    // The offset is subtracted to reach UTC: 10:20:30+02:00 is 08:20:30 UTC, 7,200,000 ms below
    // the row without a zone, and -02:30 lies 9,000,000 ms above it. A date alone means midnight
    // UTC, 37,230,000 ms before 10:20:30. The last two rows show that a space in place of the T is
    // refused and that a bare number is not taken as a timestamp.
    expectEveryFieldConverts<juce::int64> (fields, {
        { "\"2024-05-01T10:20:30.123Z\"",      1714558830123 },
        { "\"2024-05-01T10:20:30+02:00\"",     1714551630000 },
        { "\"2024-05-01T10:20:30-02:30\"",     1714567830000 },
        { "\"2024-05-01T10:20:30\"",           1714558830000 }, // no zone reads as UTC
        { "\"2024-05-01\"",                    1714521600000 },
        { absent,                              0 },
        { "null",                              0 },
        { "\"\"",                              0 },
        { "\"not a date\"",                    0 },
        { "\"2024-05-01 10:20:30\"",           0 },
        { "1714558830",                        0 },
    });
}

TEST (ServiceRecordFields, roundSettingsAreTheRepliesValueUnchanged)
{
    const auto settingsOf = [] (const juce::var& json) { return Round::fromVar (json)->settings; };

    // A missing key and a JSON null both leave a void var, so settings cannot say which of the two
    // the reply held.
    EXPECT_TRUE (settingsOf (objectWithMember ("settings", absent)).isVoid());
    EXPECT_TRUE (settingsOf (objectWithMember ("settings", "null")).isVoid());
    EXPECT_EQ (settingsOf (objectWithMember ("settings", "0.25")), juce::var (0.25));
    EXPECT_EQ (settingsOf (objectWithMember ("settings", "\"text\"")), juce::var ("text"));

    const auto array = settingsOf (objectWithMember ("settings", "[1, 2]"));
    ASSERT_TRUE (array.isArray());
    EXPECT_EQ (array.size(), 2);

    // The parsed object is kept in a variable because the last check compares the round's settings
    // with the very object inside it.
    const auto json = objectWithMember ("settings", "{\"cutoff\": 0.5}");
    const auto settings = settingsOf (json);
    // This has to come before the comparison: if neither side held an object, two null pointers
    // would compare equal and the sharing check would pass for nothing.
    ASSERT_NE (settings.getDynamicObject(), nullptr);
    // Both vars refer to one reference-counted DynamicObject, so a change made through the round's
    // settings also shows up in the reply it was read from.
    EXPECT_EQ (settings.getDynamicObject(), json["settings"].getDynamicObject()) << "shared, not copied";
}

//==============================================================================
// The two array members: element texts in order, and a parse failure without one.

namespace
{
    // Pairs the raw JSON of an array with the texts its elements should become, in the same order.
    struct ArrayCase
    {
        const char* memberJson;
        std::vector<juce::String> expected;
    };

    // Used for both roundIds and parameters. The third row is out of sorted order, so sorting the
    // elements would be noticed. The last row shows elements following the text-field rules: true
    // becomes "1", and null becomes an empty string that keeps its place instead of being dropped.
    const std::vector<ArrayCase> arrayCases {
        { "[]",                        {} },
        { "[\"r0\"]",                  { "r0" } },
        { "[\"r2\", \"r0\", \"r1\"]",  { "r2", "r0", "r1" } },
        { "[1, \"a\", true, null]",    { "1", "a", "1", "" } },
    };

    // The last entry is an object with an index-like key, which must not pass for an array with
    // one element. An empty array is missing from this list on purpose, as it parses to an empty
    // vector.
    const std::vector<const char*> notArrays { absent, "null", "\"x\"", "7", "{}", "{\"0\": \"r0\"}" };
} // namespace

TEST (ServiceRecordArrays, conversationRoundIdsKeepTheirOrder)
{
    for (const auto& c : arrayCases)
    {
        SCOPED_TRACE (c.memberJson);
        // objectWithOnly is used because objectWithMember already writes an empty roundIds, and
        // the key would then appear twice.
        EXPECT_EQ (Conversation::fromVar (objectWithOnly ("roundIds", c.memberJson))->roundIds, c.expected);
    }
}

TEST (ServiceRecordArrays, aConversationWithoutARoundIdsArrayFailsToParse)
{
    for (const auto* memberJson : notArrays)
    {
        SCOPED_TRACE (describe (memberJson));
        // The id is there so that the object is an otherwise ordinary conversation and the missing
        // or mistyped array is what makes it fail.
        const auto json = parseJson (memberJson == absent
                                         ? juce::String ("{\"id\": \"c1\"}")
                                         : juce::String ("{\"id\": \"c1\", \"roundIds\": ") + memberJson + "}");
        // Only the fact of a throw is fixed here, not its type, whereas a PlanEntry must throw a
        // std::runtime_error with a set message.
        EXPECT_ANY_THROW (Conversation::fromVar (json));
    }
}

TEST (ServiceRecordArrays, planEntryParametersKeepTheirOrder)
{
    for (const auto& c : arrayCases)
    {
        SCOPED_TRACE (c.memberJson);
        EXPECT_EQ (PlanEntry::fromVar (objectWithOnly ("parameters", c.memberJson))->parameters, c.expected);
    }
}

TEST (ServiceRecordArrays, aPlanEntryWithoutAParametersArrayThrowsTheMalformedPlanError)
{
    for (const auto* memberJson : notArrays)
    {
        SCOPED_TRACE (describe (memberJson));
        const auto json = parseJson (memberJson == absent
                                         ? juce::String ("{\"section\": \"Filter\"}")
                                         : juce::String ("{\"section\": \"Filter\", \"parameters\": ") + memberJson + "}");
        // EXPECT_THROW would check the type but discard the exception, and the message matters
        // here too, so the catch is written out by hand.
        try
        {
            PlanEntry::fromVar (json);
            // Reached only when fromVar returns normally. The loop then goes on to the remaining
            // inputs.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "malformed Plan json");
        }
        catch (...)
        {
            // Catching everything else turns a wrong exception type into a failure for this one
            // input, with its trace, instead of ending the whole test.
            ADD_FAILURE() << "not a std::runtime_error";
        }
    }
}

//==============================================================================
// A value that is not an object reads as an object without keys. The array case holds
// an object that would parse, so reading into its first element shows up as a wrong id.

namespace
{
    // One value for each other kind of JSON: null, string, number, boolean and array. The string
    // is spelled like a key, so a lookup that searched the text would be noticed.
    const std::vector<const char*> nonObjects {
        "null",
        "\"id\"",
        "5",
        "true",
        "[{\"id\": \"x\", \"firstname\": \"x\", \"roundIds\": [\"x\"], \"parameters\": [\"x\"]}]",
    };
} // namespace

// Covers the records without a required array. None of the inputs may throw, and the fields
// checked must come out as if their keys were absent.
TEST (ServiceRecordNonObjects, lenientRecordsTakeEveryDefault)
{
    for (const auto* memberJson : nonObjects)
    {
        SCOPED_TRACE (memberJson);
        const auto value = replyMember (memberJson);

        const auto round = Round::fromVar (value);
        EXPECT_EQ (round->id, "");
        EXPECT_EQ (round->role, "");
        EXPECT_TRUE (round->settings.isVoid());
        // The ids are unset and not 0, because a value that is not an object has no such key at
        // all. That differs from an object whose key holds null, which gives 0.
        EXPECT_FALSE (round->orchestratorModelId.has_value());
        EXPECT_FALSE (round->workerModelId.has_value());
        EXPECT_FALSE (round->descriptionModelId.has_value());

        const auto model = Model::fromVar (value);
        EXPECT_EQ (model->id, 0);
        EXPECT_EQ (model->providerId, 0);
        EXPECT_FALSE (model->parentModelId.has_value());
        EXPECT_EQ (model->name, "");

        const auto user = User::fromVar (value);
        EXPECT_EQ (user->id, "");
        EXPECT_EQ (user->firstname, "");

        const auto dataset = Dataset::fromVar (value);
        EXPECT_EQ (dataset->id, "");
        EXPECT_EQ (dataset->url, "");
    }
}

// The array input is the telling one: its first element has both required arrays filled, yet the
// outer value is not an object, so both records must still refuse it.
TEST (ServiceRecordNonObjects, recordsWithARequiredArrayFailToParse)
{
    for (const auto* memberJson : nonObjects)
    {
        SCOPED_TRACE (memberJson);
        const auto value = replyMember (memberJson);

        EXPECT_ANY_THROW (Conversation::fromVar (value));
        EXPECT_THROW (PlanEntry::fromVar (value), std::runtime_error);
    }
}

//==============================================================================

TEST (ServiceRecordReplies, aFullConversationAndItsRoundParseAsTheServiceSendsThem)
{
    // The unknown member "extra" shows that keys the record does not read are ignored and do not
    // cause an error.
    const auto conversation = Conversation::fromVar (parseJson (R"({"id": "c1", "name": "Warm pad", "intent": "create",
        "roundIds": ["r0", "r1"], "modifiedAt": "2024-05-01T10:20:30.123Z", "extra": {"ignored": true}})"));

    EXPECT_EQ (conversation->id, "c1");
    EXPECT_EQ (conversation->name, "Warm pad");
    EXPECT_EQ (conversation->intent, "create");
    // The parentheses around the vector are needed, since the macro would otherwise split its
    // arguments at the comma inside the braces.
    EXPECT_EQ (conversation->roundIds, (std::vector<juce::String> { "r0", "r1" }));
    EXPECT_EQ (conversation->modifiedAt, juce::Time (1714558830123));

    // The three model ids differ from each other, so two swapped constructor slots would show up
    // as a wrong number.
    const auto round = Round::fromVar (parseJson (R"({"id": "r1", "parentRoundId": "r0", "role": "assistant",
        "prompt": "brighter", "settings": {"cutoff": 0.5}, "description": "**Brighter**", "intent": "modify",
        "orchestratorModelId": 1, "workerModelId": 2, "descriptionModelId": 3})"));

    EXPECT_EQ (round->id, "r1");
    EXPECT_EQ (round->parentRoundId, "r0");
    EXPECT_EQ (round->role, "assistant");
    EXPECT_EQ (round->prompt, "brighter");
    EXPECT_EQ (round->settings["cutoff"], juce::var (0.5));
    EXPECT_EQ (round->description, "**Brighter**");
    EXPECT_EQ (round->intent, "modify");
    // Comparing the optional itself with an int means an unset id fails the check; nothing is
    // dereferenced.
    EXPECT_EQ (round->orchestratorModelId, 1);
    EXPECT_EQ (round->workerModelId, 2);
    EXPECT_EQ (round->descriptionModelId, 3);
}
