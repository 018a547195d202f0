/*
 * Markdown passes through two stages here: convertMarkdown rewrites it line by line into the
 * simpler mark-up, and forEachMarkupPiece walks that mark-up and hands plain and bold pieces to a
 * sink in reading order. The order matters: raw "**a**" given to the second stage yields two empty
 * bold runs around a plain "a". Both stages turn the juce::String into code points once, split it
 * into lines and convert back as they hand results out. Marks and tags are stripped from a piece
 * just before it reaches the sink. No state outlives a call.
 */
#include "window/Markup.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

// Every step works on a string of code points, with positions that only move forward,
// so that the work grows with the text: juce::String finds a position by walking from
// its start and copies the whole text on each append or replacement.

namespace oq
{
namespace
{
    using Text = std::basic_string<juce::juce_wchar>;
    constexpr auto none = Text::npos;

    Text toText (const juce::String& s)
    {
        Text t;
        t.reserve ((size_t) s.length());

        for (auto p = s.getCharPointer(); ! p.isEmpty();)
            t.push_back (p.getAndAdvance());

        return t;
    }

    juce::String toString (const Text& t)
    {
        return juce::String (juce::CharPointer_UTF32 (t.c_str()), t.size());
    }

    // Widens each char to one code point, so the argument must be ASCII: a UTF-8 sequence would
    // come out as several characters.
    Text literal (const char* ascii)
    {
        return Text (ascii, ascii + std::char_traits<char>::length (ascii));
    }

    bool isSpace (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isWhitespace (c);
    }

    size_t firstNonSpace (const Text& t, size_t from = 0)
    {
        while (from < t.size() && isSpace (t[from]))
            ++from;

        return from;
    }

    Text trimStart (const Text& t)
    {
        return t.substr (firstNonSpace (t));
    }

    // An empty range passes, so callers that need content test for it themselves. The test against
    // 128 precedes the cast to char, which could otherwise fold 0x130 onto "0" (0x30).
    bool containsOnly (const Text& t, size_t from, size_t to, const char* allowed)
    {
        return std::all_of (t.begin() + (std::ptrdiff_t) from, t.begin() + (std::ptrdiff_t) to, [allowed] (juce::juce_wchar c)
                            { return c < 128 && c != 0 && std::char_traits<char>::find (allowed, std::char_traits<char>::length (allowed), (char) c) != nullptr; });
    }

    bool startsWithAt (const Text& t, size_t at, const char* ascii)
    {
        const auto length = std::char_traits<char>::length (ascii);
        return at + length <= t.size() && std::equal (ascii, ascii + length, t.begin() + (std::ptrdiff_t) at);
    }

    // An empty from would leave pos in place and the loop would not end. Matches do not overlap,
    // and the text written is not searched again: replacing "**" in "***" takes the first two and
    // leaves one "*".
    Text replaceAll (const Text& t, const Text& from, const Text& to)
    {
        Text result;
        result.reserve (t.size());

        for (size_t pos = 0;;)
        {
            const auto found = t.find (from, pos);

            if (found == none)
                return result.append (t, pos, none);

            result.append (t, pos, found - pos).append (to);
            pos = found + from.size();
        }
    }

    std::vector<Text> splitLines (const Text& t)
    {
        std::vector<Text> lines;

        if (t.empty())
            return lines;

        size_t start = 0;

        for (size_t i = 0; i < t.size(); ++i)
        {
            if (t[i] != '\r' && t[i] != '\n')
                continue;

            lines.push_back (t.substr (start, i - start));

            // A "\r\n" pair is one break: "a\r\nb\n" gives "a", "b" and an empty last line.
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
                ++i;

            start = i + 1;
        }

        lines.push_back (t.substr (start));
        return lines;
    }

    // "|---|---|" passes, but so does a line of spaces, which is why convertMarkdown also wants a
    // "-" below a header row.
    bool isTableRule (const Text& line)
    {
        return ! line.empty() && containsOnly (line, 0, line.size(), "|- \t");
    }

    // The marker must be two characters long, since exactly two are replaced. Indentation stays: "
    // * a" becomes "  - a".
    void replaceListMarker (Text& line, const char* marker)
    {
        const auto start = firstNonSpace (line);

        if (startsWithAt (line, start, marker))
            line.replace (start, 2, literal ("- "));
    }

    // A second of 0 matches first alone. The positions ascend, as the binary search in
    // convertImages requires.
    std::vector<size_t> positionsOf (const Text& line, juce::juce_wchar first, juce::juce_wchar second)
    {
        std::vector<size_t> positions;

        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == first && (second == 0 || (i + 1 < line.size() && line[i + 1] == second)))
                positions.push_back (i);

        return positions;
    }

    // ![alt](address) becomes {{address}}, the first "![" each time, as long as a "](" follows
    // it and a ")" follows the line's last "](". The braces written hold none of the
    // searched characters and part what they stand between, so the searches of each turn
    // see the line's own occurrences that are left: none before the last "](" taken, and
    // the ")" not yet taken.
    Text convertImages (const Text& line)
    {
        const auto opens = positionsOf (line, '!', '[');

        if (opens.empty())
            return line;

        const auto middles = positionsOf (line, ']', '('), closes = positionsOf (line, ')', 0);

        if (middles.empty())
            return line;

        const auto lastMiddle = middles.back();
        // While this count is above zero, a search from any "](" of the line is sure to find a
        // free ")".
        auto closesAfterLast = (size_t) std::count_if (closes.begin(), closes.end(), [lastMiddle] (size_t c) { return c >= lastMiddle + 2; });

        // nextFree[i]: the first ")" from index i on that no image has taken.
        std::vector<size_t> nextFree (closes.size() + 1);
        // An entry that points to itself is free. The extra last entry belongs to no ")" and ends
        // the walk when the others are taken.
        std::iota (nextFree.begin(), nextFree.end(), size_t { 0 });
        const auto firstFree = [&nextFree] (size_t i)
        {
            auto root = i;

            while (nextFree[root] != root)
                root = nextFree[root];

            // Points the entries just passed straight at the root, so that later lookups across a
            // long taken stretch stay short.
            while (nextFree[i] != root)
                i = std::exchange (nextFree[i], root);

            return root;
        };

        std::vector<char> dropped (line.size(), 0), opened (line.size(), 0), closed (line.size(), 0);
        size_t o = 0, mi = 0, searchFrom = 0;

        for (;;)
        {
            while (o < opens.size() && opens[o] < searchFrom)
                ++o;

            if (o == opens.size())
                break;

            const auto s = opens[o];

            // The "](" can start at s + 2 at the earliest, which is the empty alt text of
            // "![](b)".
            while (mi < middles.size() && middles[mi] < s + 2)
                ++mi;

            if (mi == middles.size() || closesAfterLast == 0)
                break;

            // In "![a](b) ![c](d)" the first turn has s = 0, m = 3, e = 6 and the second s = 8, m
            // = 11, e = 14, which gives "{{b}} {{d}}". The test of closesAfterLast above keeps c
            // inside closes.
            const auto m = middles[mi];
            const auto c = firstFree ((size_t) (std::lower_bound (closes.begin(), closes.end(), m + 2) - closes.begin()));
            const auto e = closes[c];
            nextFree[c] = c + 1;

            if (e >= lastMiddle + 2)
                --closesAfterLast;

            std::fill (dropped.begin() + (std::ptrdiff_t) s, dropped.begin() + (std::ptrdiff_t) (m + 2), 1);
            opened[s] = 1;
            closed[e] = 1;
            searchFrom = m + 2;
        }

        Text result;
        result.reserve (line.size() + 4);

        for (size_t i = 0; i < line.size(); ++i)
        {
            // The "!" at s is both opened and dropped, so its braces are written before the drop
            // is tested. A taken ")" inside a later image's alt text is dropped with that text and
            // writes no braces.
            if (opened[i] != 0)
                result.append (literal ("{{"));

            if (dropped[i] != 0)
                continue;

            if (closed[i] != 0)
                result.append (literal ("}}"));
            else
                result.push_back (line[i]);
        }

        return result;
    }

    // [text](address) becomes [[address|text]], left to right, each converted once.
    Text convertLinks (const Text& line)
    {
        // A ")" behind the last "](" is also behind the earlier ones, so the search for e below
        // cannot fail. Without it the line stays as it is, complete links included: "[a](b) [c](d"
        // is returned unchanged.
        const auto lastMiddle = line.rfind (literal ("]("));

        if (lastMiddle == none || line.find (')', lastMiddle + 2) == none)
            return line;

        Text result;
        size_t pos = 0;

        for (;;)
        {
            const auto s = line.find ('[', pos);
            const auto m = s == none ? none : line.find (literal ("]("), s + 1);

            if (m == none)
                break;

            const auto e = line.find (')', m + 2);
            // For "[a](b)", s = 0, m = 2 and e = 5: the address from position 4 goes first, then
            // the text from position 1, giving "[[b|a]]".
            result.append (line, pos, s - pos).append (literal ("[[")).append (line, m + 2, e - m - 2);
            result.push_back ('|');
            result.append (line, s + 1, m - s - 1).append (literal ("]]"));
            pos = e + 1;
        }

        return result.append (line, pos, none);
    }

    // <scheme:...> becomes [[scheme:...]]; only the line's first "<" is examined each time.
    // Each turn replaces one "<" and the first ">" after it (and after the last one taken).
    Text convertAutolinks (const Text& line)
    {
        if (line.find ('<') == none)
            return line;

        std::vector<char> mark (line.size(), 0);
        size_t from = 0, takenEnd = 0;

        for (;;)
        {
            const auto s = line.find ('<', from);

            if (s == none)
                break;

            // Starting at takenEnd keeps one ">" from closing two links when a second "<" lies
            // inside the first pair.
            const auto e = line.find ('>', std::max (s + 1, takenEnd));

            // A "<" that opens none of these schemes ends the search, so an autolink after it on
            // the same line stays as written.
            if (e == none
                || ! (startsWithAt (line, s + 1, "http://") || startsWithAt (line, s + 1, "https://") || startsWithAt (line, s + 1, "mailto:")))
                break;

            mark[s] = 1;
            mark[e] = 2;
            from = s + 1;
            takenEnd = e + 1;
        }

        Text result;
        result.reserve (line.size());

        for (size_t i = 0; i < line.size(); ++i)
        {
            if (mark[i] == 1)
                result.append (literal ("[["));
            else if (mark[i] == 2)
                result.append (literal ("]]"));
            else
                result.push_back (line[i]);
        }

        return result;
    }

    bool endsWith (const Text& t, const char* ascii)
    {
        const auto length = std::char_traits<char>::length (ascii);
        return t.size() >= length && startsWithAt (t, t.size() - length, ascii);
    }

    // Cuts "<c...>" tags while the text holds a "<c": the text before the cut is final
    // except its last character, which can meet a "c" after the cut. Stops where a "<c"
    // has no ">" after it; clear says whether the text then holds no "<c" at all.
    Text cutColourTags (const Text& t, bool& clear)
    {
        Text out;
        size_t i = 0;
        clear = false;

        for (;;)
        {
            size_t start = none, searchFrom = i;

            // A cut can bring a "<" in out next to a "c" in t. In "<<ca>c>x", cutting "<ca>"
            // leaves "<" before "c>x"; this branch then cuts "<c>" and "x" remains.
            if (endsWith (out, "<") && i < t.size() && t[i] == 'c')
            {
                start = out.size() - 1;
            }
            else
            {
                const auto p = t.find (literal ("<c"), i);

                if (p == none)
                {
                    clear = true;
                    return out.append (t, i, none);
                }

                out.append (t, i, p - i);
                start = out.size();
                // The "<c" is copied before its end is known: without a ">" it stays in the
                // result, and otherwise the resize below takes it out again.
                out.append (t, p, 2);
                searchFrom = p + 2;
            }

            const auto end = t.find ('>', searchFrom);

            if (end == none)
                return out.append (t, searchFrom, none);

            out.resize (start);
            i = end + 1;
        }
    }

    // Then cuts "</c...>" tags while a "</c>" is left, and any "<c...>" that a cut makes.
    Text cutClosingTags (const Text& t)
    {
        // One search is enough because t does not change: comparing with i tells whether a whole
        // "</c>" lies ahead. One split between the end of out and the rest of t is tested for
        // separately below.
        const auto lastClosing = t.rfind (literal ("</c>"));
        Text out;
        size_t i = 0;

        const auto restStartsWith = [&t, &i] (const char* ascii) { return startsWithAt (t, i, ascii); };

        for (;;)
        {
            size_t start = none;

            if (endsWith (out, "<") && restStartsWith ("c"))
            {
                start = out.size() - 1;
            }
            else
            {
                const auto closingLeft = (lastClosing != none && lastClosing >= i)
                                         || (endsWith (out, "<") && restStartsWith ("/c>"))
                                         || (endsWith (out, "</") && restStartsWith ("c>"))
                                         || (endsWith (out, "</c") && restStartsWith (">"));

                if (! closingLeft)
                    return out.append (t, i, none);

                // Moves start back to the "<" already in out. In "<</c>/c>" the first cut leaves
                // "<" before "/c>", so start becomes 0 and the second cut empties the text.
                if (endsWith (out, "<") && restStartsWith ("/c"))
                    start = out.size() - 1;
                else if (endsWith (out, "</") && restStartsWith ("c"))
                    start = out.size() - 2;
                else if (endsWith (out, "</c"))
                    start = out.size() - 3;
            }

            size_t searchFrom = i;

            // The split cases have set start by now, so an unset start means that lastClosing is
            // at or after i and this search succeeds.
            if (start == none)
            {
                const auto p = t.find (literal ("</c"), i);
                out.append (t, i, p - i);
                start = out.size();
                out.append (t, p, 3);
                searchFrom = p + 3;
            }

            const auto end = t.find ('>', searchFrom);

            if (end == none)
                return out.append (t, searchFrom, none);

            out.resize (start);
            i = end + 1;
        }
    }

    // Marks go before tags, so that a tag they interrupt is recognised: "<_c>" becomes "<c>" and
    // is cut. When a "<c" without ">" is left, closing tags stay as well.
    Text strip (const Text& text)
    {
        Text unmarked;
        unmarked.reserve (text.size());
        std::copy_if (text.begin(), text.end(), std::back_inserter (unmarked), [] (juce::juce_wchar c) { return c != '*' && c != '_'; });

        if (unmarked.find ('<') == none)
            return unmarked;

        auto clear = false;
        auto result = cutColourTags (unmarked, clear);
        return clear ? cutClosingTags (result) : result;
    }

    // In "a *b* c" the stars at 2 and 4 give "a " plain, "b" bold and " c" plain.
    void forEachRunOf (const Text& text, const MarkupPieceSink& sink)
    {
        const auto emit = [&sink, &text] (size_t from, size_t to, bool bold)
        {
            const auto shown = strip (text.substr (from, to - from));

            // Tested after stripping, because a run such as "__" holds nothing but marks.
            if (! shown.empty())
                sink (toString (shown), bold);
        };

        for (size_t pos = 0; pos < text.size();)
        {
            const auto first = text.find ('*', pos);

            if (first == none)
            {
                emit (pos, text.size(), false);
                return;
            }

            if (first > pos)
                emit (pos, first, false);

            const auto second = text.find ('*', first + 1);

            if (second == none)
            {
                // A star without a partner makes nothing bold. It is part of the range, so strip
                // removes it: "a *b" shows "a " and "b", both plain.
                emit (first, text.size(), false);
                return;
            }

            emit (first + 1, second, true);
            pos = second + 1;
        }
    }

    // The marker must start in the first column, with one to five "#" and a space. An indented
    // marker or six "#" make an ordinary line.
    bool isHeading (const Text& line)
    {
        for (auto* marker : { "##### ", "#### ", "### ", "## ", "# " })
            if (startsWithAt (line, 0, marker))
                return true;

        return false;
    }

    void emitLine (const Text& line, const MarkupPieceSink& sink)
    {
        if (isHeading (line))
        {
            // The whole heading is one bold piece, so stars inside it are stripped and do not
            // split it into runs.
            sink (toString (strip (line.substr (line.find (' ') + 1))), true);
            return;
        }

        // Before the first ". " there may be digits with spaces around them, but no other text.
        // "12. Go" has its dot at 2 and gives "12.\t" and then the runs of "Go"; "See 3. x" fails
        // on "See 3" and is tried as a bullet next.
        const auto dot = line.find (literal (". "));

        if (dot != none && dot >= 1)
        {
            const auto numberStart = firstNonSpace (line);
            auto numberEnd = dot;

            while (numberEnd > numberStart && isSpace (line[numberEnd - 1]))
                --numberEnd;

            if (numberStart >= numberEnd || containsOnly (line, numberStart, numberEnd, "0123456789"))
            {
                sink (toString (line.substr (numberStart, dot - std::min (numberStart, dot)) + literal (".\t")), false);
                forEachRunOf (trimStart (line.substr (dot + 2)), sink);
                return;
            }
        }

        const auto dash = line.find (literal ("- "));

        // The dash must be the first visible character: in "a - b" it stands at 2 but the text
        // starts at 0, so the line is ordinary.
        if (dash != none && firstNonSpace (line) >= dash)
        {
            sink (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2")) + "\t", false);
            forEachRunOf (trimStart (line.substr (dash + 2)), sink);
            return;
        }

        // Two backslashes force a line break, in ordinary lines but not in headings or list items.
        forEachRunOf (replaceAll (line, literal ("\\\\"), literal ("\n")), sink);
    }
} // namespace

juce::StringArray splitMarkupLines (const juce::String& text)
{
    juce::StringArray lines;

    for (const auto& line : splitLines (toText (text)))
        lines.add (toString (line));

    return lines;
}

juce::String convertMarkdown (const juce::String& markdown)
{
    const auto lines = splitLines (toText (markdown));
    Text result;
    auto inTable = false;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto line = lines[i];
        // List markers are changed while they still differ from emphasis: the last steps below
        // would turn the "*" of "* a" into "_".
        replaceListMarker (line, "* ");
        replaceListMarker (line, "+ ");
        // Images go before links, because "![a](b)" contains "[a](b)" and the link step would
        // convert that and leave the "!" behind.
        line = convertAutolinks (convertLinks (convertImages (line)));

        // The row above has already written its line break, so the rule vanishes without leaving
        // an empty line: "|a|b|", "|---|---|", "|1|2|" become "^a^b^" and "|1|2|".
        if (inTable && isTableRule (line))
            continue;

        const auto startsRow = startsWithAt (line, firstNonSpace (line), "|");

        if (startsRow && ! inTable)
        {
            // A row is a header only when a rule follows it. Otherwise its bars stay and the next
            // row is tried in the same way.
            const auto& next = i + 1 < lines.size() ? lines[i + 1] : Text();
            inTable = isTableRule (next) && next.find ('-') != none;

            if (inTable)
                std::replace (line.begin(), line.end(), (juce::juce_wchar) '|', (juce::juce_wchar) '^');
        }
        else if (! startsRow)
        {
            // A line without a leading bar ends the table, an empty line included, so a later
            // table gets its own header.
            inTable = false;
        }

        result += line;

        if (i + 1 < lines.size())
            result.push_back ('\n');
    }

    // Both bold forms wait in a placeholder that holds neither "*" nor "_", out of reach of the
    // step that turns single stars into underscores. "**a** *b* __c__" ends as "*a* _b_ *c*".
    const auto placeholder = literal ("%%%BarelyML%%%Bold%%%");
    result = replaceAll (result, literal ("**"), placeholder);
    result = replaceAll (result, literal ("__"), placeholder);
    std::replace (result.begin(), result.end(), (juce::juce_wchar) '*', (juce::juce_wchar) '_');
    return toString (replaceAll (result, placeholder, literal ("*")));
}

juce::String stripInlineMarkup (const juce::String& text)
{
    return toString (strip (toText (text)));
}

void forEachRun (const juce::String& text, const MarkupPieceSink& sink)
{
    forEachRunOf (toText (text), sink);
}

void forEachMarkupPiece (const juce::String& markup, const MarkupPieceSink& sink)
{
    const auto lines = splitLines (toText (markup));

    for (size_t i = 0; i < lines.size(); ++i)
    {
        // Breaks go between lines and not after the last one; an empty line adds just its break.
        if (i > 0)
            sink ("\n", false);

        emitLine (lines[i], sink);
    }
}

} // namespace oq
