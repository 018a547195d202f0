/*
 * Turns a small part of Markdown into lines for a terminal. Each input line is stripped of
 * emphasis and heading marks and then wrapped on its own, so neighbouring lines are not joined and
 * blank ones disappear. Widths are counted in UTF-8 characters, not bytes.
 */
#include "PlainText.h"

#include <sstream>

namespace oqdemo
{

namespace
{
    std::string withoutEmphasis (const std::string& line)
    {
        std::string plain;

        for (const char c : line)
            if (c != '*' && c != '`')
                plain += c;

        return plain;
    }

    std::string withoutHeadingMarks (const std::string& line)
    {
        // The marks go only if a blank follows them: "## Filter" becomes "Filter", while "#1
        // choice" stays as it is.
        const auto text = line.find_first_not_of ('#');
        return text != 0 && text != std::string::npos && line[text] == ' ' ? line.substr (text + 1) : line;
    }

    /** Counts bytes that start a UTF-8 character, so that an arrow takes one column. */
    std::size_t columnsOf (const std::string& text)
    {
        std::size_t columns = 0;

        for (const char c : text)
            columns += (static_cast<unsigned char> (c) & 0xc0) != 0x80 ? 1 : 0;

        return columns;
    }

    void appendWrapped (std::vector<std::string>& lines, const std::string& text, std::size_t width)
    {
        const bool bullet = text.rfind ("- ", 0) == 0;
        const std::string continuation = bullet ? "  " : "";
        std::istringstream words (bullet ? text.substr (2) : text);
        std::string line = bullet ? "-" : "", word;

        while (words >> word)
        {
            // A line without words yet takes the next word whatever its length, so a word wider
            // than the limit gets its own line and is not split.
            const bool fresh = line.empty() || line == continuation;

            // At width 10, "- alpha beta" fills "- alpha" with 7 columns; "beta" would make 12, so
            // it moves to a new line, indented by two blanks under the bullet's text.
            if (! fresh && columnsOf (line) + 1 + columnsOf (word) > width)
            {
                lines.push_back (line);
                line = continuation;
            }

            line += (line.empty() || line == continuation ? "" : " ") + word;
        }

        if (! line.empty() && line != continuation)
            lines.push_back (line);
    }
} // namespace

std::vector<std::string> plainTextLines (const std::string& markdown, std::size_t width)
{
    std::vector<std::string> lines;
    std::istringstream input (markdown);
    std::string line;

    while (std::getline (input, line))
        appendWrapped (lines, withoutHeadingMarks (withoutEmphasis (line)), width);

    return lines;
}

} // namespace oqdemo
