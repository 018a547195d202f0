#pragma once

#include "signin/Session.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace oq
{

/** What was last seen of the session file; the poll compares two of them. Every save
    replaces the file by a rename, so the file's identity tells a rewrite of the same size
    within the same second, which the modification time alone might not. */
struct SessionFileStamp
{
    bool exists = false;            // something but a folder exists under that name
    juce::int64 modifiedNs = 0;     // last modification, nanoseconds since 1970; zero when absent
    juce::int64 size = 0;           // zero when it does not exist
    juce::uint64 device = 0;        // with inode, the file's identity; zero when absent
    juce::uint64 inode = 0;

    bool operator== (const SessionFileStamp& other) const;
    bool operator!= (const SessionFileStamp& other) const;
};

/** True for a non-empty name of letters, digits, "-" and "_" only. */
bool isValidEnvironmentName (const juce::String& environment);

/** The session file of an environment: "." + environment + ".session" in the settings
    folder, which is created when missing. Empty for a name that isValidEnvironmentName
    refuses, so that no name leads outside the folder. Any thread. */
std::optional<juce::File> getSessionFile (const juce::String& environment);

/** The file as it now is. Any thread. */
SessionFileStamp readSessionFileStamp (const juce::File& file);

/** The largest session file read. A session is three tokens of a few kilobytes each; the
    limit keeps a stray file from being read into memory on the message thread. */
inline constexpr std::size_t maxSessionFileBytes = 1024 * 1024;

/** The whole file as text (UTF-8 unless a byte-order mark says otherwise), or nothing
    with the reason in whyNot when it is no regular file (a FIFO, a link to a device) or
    larger than maxSessionFileBytes; such a file is never read. Any thread. */
std::optional<juce::String> readSessionFileText (const juce::File& file, juce::String& whyNot);

/** False for text that is not a JSON object or array, blank text included: a file that
    another instance is still writing reads like that. Text nested deeper than
    maxJsonNesting counts as complete: it can never become readable. */
bool isJsonText (const juce::String& text);

/** Replaces the file with the session's text, atomically and readable by its owner
    only. False when the file could not be written. Any thread. */
bool writeSessionFile (const juce::File& file, const Session& session);

/** Deletes the file when it exists as a file; a failure is not reported. Any thread. */
void deleteSessionFile (const juce::File& file);

/** Moves an unreadable file to its name followed by ".corrupt", replacing an older one;
    failures are ignored. Any thread. */
void setAsideCorruptSessionFile (const juce::File& file);

/** The error text shown after an unreadable file was set aside. */
juce::String describeUnreadableSessionFile (const juce::String& whyNot);

/** The error text shown when the session could not be written. */
juce::String describeSessionSaveFailure();

} // namespace oq
