/*
 * Scans XML text once, without recursion, to decide whether a recursive parser may have it.
 * isXmlSafeToParse jumps from one '<' to the next, letting skipPast and tagEnd step over content
 * in which brackets mean nothing, and keeps a running element depth.
 */
#include "common/XmlNesting.h"

#include <cstring>

namespace oq
{
namespace
{
    bool startsWith (const char* c, const char* prefix)
    {
        return std::strncmp (c, prefix, std::strlen (prefix)) == 0;
    }

    // The position just after `terminator`, or null when the text ends first.
    const char* skipPast (const char* c, const char* terminator)
    {
        const auto* found = std::strstr (c, terminator);
        return found != nullptr ? found + std::strlen (terminator) : nullptr;
    }

    // The closing '>' of a tag that starts at c, quoted values skipped; null at the end.
    const char* tagEnd (const char* c)
    {
        char quote = 0;

        for (; *c != 0; ++c)
        {
            if (quote != 0)
            {
                // Only the quote character that opened the value closes it, so the '>' in a="x'>"
                // does not end the tag.
                if (*c == quote)
                    quote = 0;
            }
            else if (*c == '"' || *c == '\'')
            {
                quote = *c;
            }
            else if (*c == '>')
            {
                return c;
            }
        }

        return nullptr;
    }
} // namespace

bool isXmlSafeToParse (const juce::String& text)
{
    auto depth = 0;
    const auto* c = text.toRawUTF8();

    while (c != nullptr && (c = std::strchr (c, '<')) != nullptr)
    {
        if (startsWith (c, "<!--"))
        {
            c = skipPast (c + 4, "-->");
        }
        else if (startsWith (c, "<![CDATA["))
        {
            c = skipPast (c + 9, "]]>");
        }
        else if (startsWith (c, "<!"))
        {
            // Comments and CDATA also begin with "<!", so they have to be ruled out before this
            // refusal.
            return false;
        }
        else if (startsWith (c, "<?"))
        {
            c = skipPast (c + 2, "?>");
        }
        else
        {
            const auto* end = tagEnd (c + 1);

            if (end == nullptr)
                return true;

            // Stopping at zero keeps stray closing tags from offsetting later opening ones. A
            // self-closing tag leaves the depth alone; the 129th open element is refused.
            if (c[1] == '/')
                depth = juce::jmax (0, depth - 1);
            else if (end[-1] != '/' && ++depth > maxXmlNesting)
                return false;

            c = end + 1;
        }
    }

    return true;
}

} // namespace oq
