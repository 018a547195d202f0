/*
 * Answers questions about a request by searching its stored text on each call, and converts
 * percent-encoded and form text. `queryValue` compares and returns raw text, while `decodeForm`
 * decodes both names and values. For query values and headers, absent and empty stay apart: an
 * absent name gives no value, a present one without content an empty string.
 */
#include "RecordedRequest.h"

#include <cctype>
#include <algorithm>
#include <cstdlib>

namespace oqfake
{

bool equalsIgnoringCase (const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;

    // The casts matter because tolower is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower (static_cast<unsigned char> (a[i])) != std::tolower (static_cast<unsigned char> (b[i])))
            return false;

    return true;
}

std::string RecordedRequest::path() const
{
    // Without a '?' find returns npos, and substr then takes the whole target.
    return target.substr (0, target.find ('?'));
}

std::string RecordedRequest::query() const
{
    const auto mark = target.find ('?');
    return mark == std::string::npos ? std::string() : target.substr (mark + 1);
}

std::optional<std::string> RecordedRequest::queryValue (const std::string& name) const
{
    const auto text = query();

    for (size_t start = 0; start < text.size();)
    {
        // The last pair has no '&' behind it, so npos is cut down to the end of the text; `start`
        // then passes the end and the loop stops.
        const auto end = std::min (text.find ('&', start), text.size());
        const auto pair = text.substr (start, end - start);
        const auto equals = pair.find ('=');

        // Only the first '=' separates: "a=1=2" gives "1=2" for "a". A bare "a" matches too, with
        // an empty value.
        if (pair.substr (0, equals) == name)
            return equals == std::string::npos ? std::string() : pair.substr (equals + 1);

        start = end + 1;
    }

    return std::nullopt;
}

std::optional<std::string> RecordedRequest::header (const std::string& name) const
{
    for (auto& h : headers)
        if (equalsIgnoringCase (h.first, name))
            return h.second;

    return std::nullopt;
}

std::vector<std::string> RecordedRequest::headerNames() const
{
    std::vector<std::string> names;

    for (auto& h : headers)
        names.push_back (h.first);

    return names;
}

std::string RecordedRequest::bearerToken() const
{
    const auto value = header ("Authorization");
    const std::string scheme = "Bearer ";

    // The scheme is compared without case. A value with nothing after "Bearer " gives no token.
    if (! value || value->size() <= scheme.size() || ! equalsIgnoringCase (value->substr (0, scheme.size()), scheme))
        return {};

    return value->substr (scheme.size());
}

std::string percentDecode (const std::string& text, bool plusIsSpace)
{
    std::string out;

    // "%41" becomes 'A', and the two digits are skipped. An escape that is cut off or not hex,
    // such as "%4" or "%zz", is kept as it stands.
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+' && plusIsSpace)
        {
            out += ' ';
        }
        else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit (static_cast<unsigned char> (text[i + 1]))
                 && std::isxdigit (static_cast<unsigned char> (text[i + 2])))
        {
            out += static_cast<char> (std::strtol (text.substr (i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
        else
        {
            out += text[i];
        }
    }

    return out;
}

std::string percentEncode (const std::string& text, bool spaceAsPlus)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;

    // Unsigned, so both halves index the table from 0 to 15: byte 0xE9 becomes "%E9". A negative
    // char would shift to a negative index.
    for (unsigned char c : text)
    {
        if (std::isalnum (c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char> (c);
        else if (c == ' ' && spaceAsPlus)
            out += '+';
        else
            out += { '%', hex[c >> 4], hex[c & 0xf] };
    }

    return out;
}

std::vector<std::pair<std::string, std::string>> decodeForm (const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;

    while (start < body.size())
    {
        const auto end = std::min (body.find ('&', start), body.size());
        const auto pair = body.substr (start, end - start);
        const auto equals = pair.find ('=');

        // Empty pairs, as in "a=1&&b=2", are skipped. Splitting comes before decoding, so an
        // encoded '&' or '=' inside a value does not act as a separator.
        if (! pair.empty())
            fields.emplace_back (percentDecode (pair.substr (0, equals), true),
                                 equals == std::string::npos ? std::string() : percentDecode (pair.substr (equals + 1), true));

        start = end + 1;
    }

    return fields;
}

} // namespace oqfake
