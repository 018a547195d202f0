/*
 * Turns Markdown into the program's mark-up and walks that mark-up as plain and bold pieces, in
 * plain string steps that serve as the reference for the tests. convertMarkdown works line by
 * line, then swaps the emphasis marks over the whole text. forEachMarkupPiece splits the result
 * again, and emitLine picks the kind of each line and hands its text to forEachRun or straight to
 * the sink. Both directions share splitMarkupLines, so they agree on what a line is.
 */
#include "MarkupModel.h"

namespace oqtest::markupmodel
{
using oq::MarkupPieceSink;

namespace
{
    // Holds the place of a bold mark while single stars become underscores. The same characters in
    // the input also come out as a star.
    const juce::String boldPlaceholder { "%%%BarelyML%%%Bold%%%" };

    // Bars and blanks alone pass too, as does a line of spaces, so a caller that needs a real rule
    // also has to look for a dash.
    bool isTableRule (const juce::String& line)
    {
        return line.isNotEmpty() && line.containsOnly ("|- \t");
    }

    juce::String replaceListMarker (const juce::String& line, const juce::String& marker)
    {
        if (! line.trimStart().startsWith (marker))
            return line;

        return line.replaceSection (line.indexOf (marker), marker.length(), "- ");
    }

    // ![alt](address) becomes {{address}}; the alternative text is dropped.
    juce::String convertImages (juce::String line)
    {
        for (;;)
        {
            const auto s = line.indexOf ("![");

            // The closing bracket is looked for after the line's last "](", not after this image's
            // own. One unclosed mark at the end therefore leaves the whole line as it is: "![a](x)
            // ![b](y" is not changed at all. When the test passes, m and e below are sure to be
            // found.
            if (s < 0 || line.substring (s + 2).indexOf ("](") < 0
                || line.substring (line.lastIndexOf ("](") + 2).indexOf (")") < 0)
                return line;

            const auto m = line.indexOf (s + 2, "](");
            const auto e = line.indexOf (m + 2, ")");
            line = line.substring (0, s) + "{{" + line.substring (m + 2, e) + "}}" + line.substring (e + 1);
        }
    }

    // [text](address) becomes [[address|text]], left to right, each converted once.
    juce::String convertLinks (juce::String line)
    {
        for (int searchStart = 0;;)
        {
            const auto rest = line.substring (searchStart);
            const auto open = rest.indexOf ("[");

            if (open < 0 || rest.substring (open + 1).indexOf ("](") < 0
                || rest.substring (rest.lastIndexOf ("](") + 2).indexOf (")") < 0)
                return line;

            const auto s = searchStart + open;
            const auto m = line.indexOf (s + 1, "](");
            const auto e = line.indexOf (m + 2, ")");
            const auto link = "[[" + line.substring (m + 2, e) + "|" + line.substring (s + 1, m) + "]]";

            line = line.substring (0, s) + link + line.substring (e + 1);
            // Continues behind the new link, whose own "[[" would otherwise be taken for the start
            // of another one.
            searchStart = s + link.length();
        }
    }

    // <scheme:...> becomes [[scheme:...]]; only the line's first "<" is examined each time.
    juce::String convertAutolinks (juce::String line)
    {
        for (;;)
        {
            const auto s = line.indexOf ("<");

            if (s < 0)
                return line;

            const auto after = line.substring (s + 1);

            if (after.indexOf (">") < 0
                || ! (after.startsWith ("http://") || after.startsWith ("https://") || after.startsWith ("mailto:")))
                return line;

            const auto e = line.indexOf (s + 1, ">");
            line = line.substring (0, s) + "[[" + line.substring (s + 1, e) + "]]" + line.substring (e + 1);
        }
    }

    bool isHeading (const juce::String& line)
    {
        for (auto* marker : { "##### ", "#### ", "### ", "## ", "# " })
            if (line.startsWith (marker))
                return true;

        return false;
    }

    void emitLine (const juce::String& line, const MarkupPieceSink& sink)
    {
        if (isHeading (line))
        {
            // The whole heading is one bold piece, and unlike a run it reaches the sink even when
            // nothing is left of it.
            sink (stripInlineMarkup (line.substring (line.indexOfChar (' ') + 1)), true);
            return;
        }

        const auto dot = line.indexOf (". ");

        // The test also holds for a blank prefix, so " . x" gives an item with the number left
        // empty.
        if (dot >= 1 && line.substring (0, dot).trim().containsOnly ("0123456789"))
        {
            sink (line.substring (0, dot).trimStart() + ".\t", false);
            forEachRun (line.substring (dot + 2).trimStart(), sink);
            return;
        }

        const auto dash = line.indexOf ("- ");

        if (dash >= 0 && line.substring (0, dash).trim().isEmpty())
        {
            sink (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2")) + "\t", false);
            forEachRun (line.substring (dash + 2).trimStart(), sink);
            return;
        }

        // Two backslashes are a line break, but only here: headings and list items keep them.
        forEachRun (line.replace ("\\\\", "\n"), sink);
    }
} // namespace

juce::StringArray splitMarkupLines (const juce::String& text)
{
    juce::StringArray lines;

    if (text.isEmpty())
        return lines;

    juce::String current;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '\r' || c == '\n')
        {
            // A CR and LF pair is one break, so the LF is skipped.
            if (c == '\r' && *p == '\n')
                ++p;

            lines.add (current);
            current.clear();
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }

    // Added even when empty: "a" with a break after it gives two lines, "a" and "".
    lines.add (current);
    return lines;
}

juce::String convertMarkdown (const juce::String& markdown)
{
    const auto lines = splitMarkupLines (markdown);
    juce::String result;
    auto inTable = false;

    for (int i = 0; i < lines.size(); ++i)
    {
        // List markers go first, since the star of "* item" would otherwise end as an underscore.
        auto line = replaceListMarker (replaceListMarker (lines[i], "* "), "+ ");
        // Images come before links because "![a](x)" contains a link's "[a](x)". This also lets an
        // image stand inside a link: "[![a](i)](l)" becomes "[[l|{{i}}]]".
        line = convertAutolinks (convertLinks (convertImages (line)));

        // Drops the rule together with its line break. A line of spaces counts as a rule here, so
        // it vanishes and the table goes on.
        if (inTable && isTableRule (line))
            continue;

        const auto startsRow = line.trim().startsWith ("|");

        if (startsRow && ! inTable)
        {
            const auto next = i + 1 < lines.size() ? lines[i + 1] : juce::String();
            // A row is a header only if the line below it is a rule with a dash in it.
            inTable = isTableRule (next) && next.containsChar ('-');

            if (inTable)
                line = line.replace ("|", "^");
        }
        else if (! startsRow)
        {
            inTable = false;
        }

        result += line;

        if (i + 1 < lines.size())
            result += "\n";
    }

    // The order matters: double marks are put aside before single stars change. "***x***" is read
    // from the left as a double and a single star on each side, and becomes "*_x*_".
    return result.replace ("**", boldPlaceholder)
        .replace ("__", boldPlaceholder)
        .replace ("*", "_")
        .replace (boldPlaceholder, "*");
}

juce::String stripInlineMarkup (const juce::String& text)
{
    auto result = text.removeCharacters ("*_");

    // Starts over after each removal, since taking out one tag can join the text around it into
    // another: "<<c>c>" becomes "<c>" and then nothing.
    while (result.contains ("<c") || result.contains ("</c>"))
    {
        auto start = result.indexOf ("<c");

        if (start < 0)
            start = result.indexOf ("</c");

        const auto end = result.indexOf (start, ">");

        // A tag that is never closed stays; without this exit the loop would not end.
        if (end < 0)
            break;

        result = result.substring (0, start) + result.substring (end + 1);
    }

    return result;
}

void forEachRun (const juce::String& text, const MarkupPieceSink& sink)
{
    const auto emit = [&sink] (const juce::String& piece, bool bold)
    {
        const auto shown = stripInlineMarkup (piece);

        if (shown.isNotEmpty())
            sink (shown, bold);
    };

    auto rest = text;

    while (rest.isNotEmpty())
    {
        const auto first = rest.indexOfChar ('*');

        if (first < 0)
        {
            emit (rest, false);
            return;
        }

        if (first > 0)
            emit (rest.substring (0, first), false);

        const auto second = rest.indexOfChar (first + 1, '*');

        // A star without a partner makes nothing bold. The rest goes out plain, and emit strips
        // the star.
        if (second < 0)
        {
            emit (rest.substring (first), false);
            return;
        }

        emit (rest.substring (first + 1, second), true);
        rest = rest.substring (second + 1);
    }
}

void forEachMarkupPiece (const juce::String& markup, const MarkupPieceSink& sink)
{
    const auto lines = splitMarkupLines (markup);

    for (int i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            sink ("\n", false);

        emitLine (lines[i], sink);
    }
}

} // namespace oqtest::markupmodel
