/*
 * Holds JSON values in memory, reads them from text and writes them back compactly. A Json carries
 * a kind tag, and its accessors look at the field that belongs to that kind. Objects are lists of
 * members searched from the front, so they keep insertion order, and lookups slow down with size.
 * Parsing goes through JsonReader, which moves one position forward through the text and gives up
 * with an empty optional at the first error, never a partial value. Writing goes through dump,
 * which calls itself for nested values and leaves strings to quoteJson and numbers to numberText.
 */
#include "FakeJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace oqfake
{

Json::Json (bool value) : valueKind (Kind::boolean), boolValue (value) {}
Json::Json (int value) : valueKind (Kind::number), numberValue (static_cast<double> (value)) {}
// Numbers of each type are stored as double, so whole numbers beyond 2^53 may lose their last
// digits.
Json::Json (long long value) : valueKind (Kind::number), numberValue (static_cast<double> (value)) {}
Json::Json (double value) : valueKind (Kind::number), numberValue (value) {}
// Without this overload a string literal would turn into a bool, since the language prefers that
// conversion to building a std::string. The pointer must not be null.
Json::Json (const char* value) : valueKind (Kind::string), stringValue (value) {}
Json::Json (std::string value) : valueKind (Kind::string), stringValue (std::move (value)) {}

Json Json::array (std::vector<Json> elements)
{
    Json json;
    json.valueKind = Kind::array;
    json.arrayElements = std::move (elements);
    return json;
}

// Members are taken as given, without merging repeated keys: lookups then find the first, while
// dump writes them all.
Json Json::object (std::vector<Member> members)
{
    Json json;
    json.valueKind = Kind::object;
    json.objectMembers = std::move (members);
    return json;
}

// Does not convert: a number or a boolean also gives the fallback.
std::string Json::stringOr (const std::string& fallback) const
{
    return isString() ? stringValue : fallback;
}

// Anything but an array is replaced by an empty one first, so its former content is lost.
void Json::push (Json element)
{
    if (valueKind != Kind::array)
        *this = array();

    arrayElements.push_back (std::move (element));
}

// Tells a member that is present but null from an absent one, which operator[] cannot do.
bool Json::has (const std::string& key) const
{
    for (auto& member : objectMembers)
        if (member.first == key)
            return true;

    return false;
}

const Json& Json::operator[] (const std::string& key) const
{
    // One shared null stands for every missing key, which lets lookups be chained: a["x"]["y"] is
    // null when "x" is absent. It is static because a reference to it is returned.
    static const Json none;

    for (auto& member : objectMembers)
        if (member.first == key)
            return member.second;

    return none;
}

// An existing key keeps its place and gets the new value; a new key goes last. A value that is not
// an object is replaced by an empty one first. The returned reference may dangle once another
// member is added or erased.
Json& Json::set (const std::string& key, Json value)
{
    if (valueKind != Kind::object)
        *this = object();

    for (auto& member : objectMembers)
        if (member.first == key)
            return member.second = std::move (value);

    objectMembers.emplace_back (key, std::move (value));
    return objectMembers.back().second;
}

bool Json::erase (const std::string& key)
{
    const auto found = std::find_if (objectMembers.begin(), objectMembers.end(), [&] (auto& member) { return member.first == key; });

    if (found == objectMembers.end())
        return false;

    objectMembers.erase (found);
    return true;
}

// Follows a path such as "rounds/1/prompt" one step per call: the member "rounds", its element 1,
// then the member "prompt". An empty path is the value itself, and a step that leads nowhere gives
// null. A key containing '/' cannot be reached. The pointer is valid only until a container on the
// way changes.
Json* Json::find (const std::string& path)
{
    if (path.empty())
        return this;

    const auto slash = path.find ('/');
    const auto step = path.substr (0, slash);
    const auto rest = slash == std::string::npos ? std::string() : path.substr (slash + 1);
    Json* next = nullptr;

    if (valueKind == Kind::object)
    {
        for (auto& member : objectMembers)
        {
            if (member.first == step)
            {
                next = &member.second;
                break;
            }
        }
    }
    else if (valueKind == Kind::array && ! step.empty() && step.find_first_not_of ("0123456789") == std::string::npos)
    {
        // Only a step made of digits gets here, so "-1" or "x" on an array gives null instead of
        // making stoul throw.
        const auto index = std::stoul (step);

        if (index < arrayElements.size())
            next = &arrayElements[index];
    }

    return next == nullptr ? nullptr : next->find (rest);
}

bool Json::operator== (const Json& other) const
{
    if (valueKind != other.valueKind)
        return false;

    switch (valueKind)
    {
        case Kind::null:    return true;
        case Kind::boolean: return boolValue == other.boolValue;
        case Kind::number:  return numberValue == other.numberValue;
        case Kind::string:  return stringValue == other.stringValue;
        case Kind::array:   return arrayElements == other.arrayElements;
        // Members are compared in order, so objects with the same members in a different order are
        // unequal.
        case Kind::object:  return objectMembers == other.objectMembers;
    }

    return false;
}

//==============================================================================
std::string quoteJson (const std::string& text)
{
    std::string out = "\"";

    // Reading bytes as unsigned keeps those of UTF-8 sequences, 0x80 and up, out of the control
    // character branch; as negative chars they would pass the test below 0x20. They are copied
    // unchanged.
    for (unsigned char c : text)
    {
        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20)
                {
                    char escaped[8];
                    std::snprintf (escaped, sizeof (escaped), "\\u%04x", c);
                    out += escaped;
                }
                else
                {
                    out += static_cast<char> (c);
                }
        }
    }

    return out + "\"";
}

static std::string numberText (double value)
{
    // JSON has no notation for infinity or NaN.
    if (! std::isfinite (value))
        return "null";

    // Whole numbers are written without a point or exponent, 3.0 as 3. The limit lies just under
    // 2^53, where a double still holds each whole number exactly and the cast cannot overflow.
    if (std::floor (value) == value && std::fabs (value) < 9.0e15)
        return std::to_string (static_cast<long long> (value));

    char text[32];

    // Looks for the fewest digits that read back as the same double: 0.575 stops at three digits
    // instead of showing binary noise. Seventeen are enough for any double, so the loop ends with
    // an exact text.
    for (int precision = 1; precision <= 17; ++precision)
    {
        std::snprintf (text, sizeof (text), "%.*g", precision, value);

        if (std::strtod (text, nullptr) == value)
            break;
    }

    return text;
}

std::string Json::dump() const
{
    switch (valueKind)
    {
        case Kind::null:    return "null";
        case Kind::boolean: return boolValue ? "true" : "false";
        case Kind::number:  return numberText (numberValue);
        case Kind::string:  return quoteJson (stringValue);

        case Kind::array:
        {
            std::string out = "[";

            for (size_t i = 0; i < arrayElements.size(); ++i)
                out += (i > 0 ? "," : "") + arrayElements[i].dump();

            return out + "]";
        }

        case Kind::object:
        {
            std::string out = "{";

            for (size_t i = 0; i < objectMembers.size(); ++i)
                out += (i > 0 ? "," : "") + quoteJson (objectMembers[i].first) + ":" + objectMembers[i].second.dump();

            return out + "}";
        }
    }

    return "null";
}

//==============================================================================
namespace
{
    /** Recursive-descent reader over one document. */
    class JsonReader
    {
    public:
        // Keeps a reference, so the source text must outlive the reader.
        explicit JsonReader (const std::string& source) : text (source) {}

        std::optional<Json> readDocument()
        {
            auto value = readValue (0);
            skipWhitespace();

            // The value must be followed by nothing but whitespace, so "{} x" fails as a whole.
            if (! value || position != text.size())
                return std::nullopt;

            return value;
        }

    private:
        // Limits the recursion so that deeply nested input fails instead of exhausting the stack.
        // The outermost value has depth 0, so 201 arrays inside each other are read and 202 are
        // not.
        static constexpr int maximumDepth = 200;

        const std::string& text;
        size_t position = 0;

        void skipWhitespace()
        {
            while (position < text.size() && (text[position] == ' ' || text[position] == '\t' || text[position] == '\n' || text[position] == '\r'))
                ++position;
        }

        // Moves on only after a full match, so a caller can try one literal after another from the
        // same place. At the end of the text it simply fails.
        bool consume (const char* literal)
        {
            const std::string word (literal);

            if (text.compare (position, word.size(), word) != 0)
                return false;

            position += word.size();
            return true;
        }

        // The first character decides the kind. Whatever fits no other kind goes to readNumber,
        // which also turns away stray characters.
        std::optional<Json> readValue (int depth)
        {
            skipWhitespace();

            if (position >= text.size() || depth > maximumDepth)
                return std::nullopt;

            const char c = text[position];

            if (c == '{')  return readObject (depth);
            if (c == '[')  return readArray (depth);
            if (c == '"')
            {
                auto s = readString();
                return s ? std::optional<Json> (Json (*s)) : std::nullopt;
            }
            if (consume ("true"))  return Json (true);
            if (consume ("false")) return Json (false);
            if (consume ("null"))  return Json();

            return readNumber();
        }

        std::optional<Json> readNumber()
        {
            const auto start = position;

            if (position < text.size() && text[position] == '-')
                ++position;

            // Collects anything that could belong to a number and leaves the checking to strtod,
            // which has to use up the whole token: "1-2" is gathered but stops after 1 and fails.
            while (position < text.size() && std::string ("0123456789.eE+-").find (text[position]) != std::string::npos)
                ++position;

            if (position == start)
                return std::nullopt;

            const auto token = text.substr (start, position - start);
            char* end = nullptr;
            const double value = std::strtod (token.c_str(), &end);

            if (end != token.c_str() + token.size())
                return std::nullopt;

            return Json (value);
        }

        // Puts the high bits into a lead byte that tells the length and six bits into each byte
        // after it: 0xe9 becomes 0xc3 0xa9, and 0x20ac becomes 0xe2 0x82 0xac.
        static void appendUtf8 (std::string& out, unsigned long codePoint)
        {
            if (codePoint < 0x80)
            {
                out += static_cast<char> (codePoint);
            }
            else if (codePoint < 0x800)
            {
                out += static_cast<char> (0xc0 | (codePoint >> 6));
                out += static_cast<char> (0x80 | (codePoint & 0x3f));
            }
            else if (codePoint < 0x10000)
            {
                out += static_cast<char> (0xe0 | (codePoint >> 12));
                out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
                out += static_cast<char> (0x80 | (codePoint & 0x3f));
            }
            else
            {
                out += static_cast<char> (0xf0 | (codePoint >> 18));
                out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
                out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
                out += static_cast<char> (0x80 | (codePoint & 0x3f));
            }
        }

        std::optional<unsigned long> readHex4()
        {
            if (position + 4 > text.size())
                return std::nullopt;

            const auto digits = text.substr (position, 4);
            char* end = nullptr;
            const auto value = std::strtoul (digits.c_str(), &end, 16);

            // strtoul stops at the first character that is not a hex digit, so "12g4" fails here
            // and position stays put.
            if (end != digits.c_str() + 4)
                return std::nullopt;

            position += 4;
            return value;
        }

        // Expects position at the opening quote and leaves it just after the closing one. Text
        // that ends before the closing quote gives nothing.
        std::optional<std::string> readString()
        {
            ++position; // opening quote
            std::string out;

            while (position < text.size())
            {
                const char c = text[position++];

                if (c == '"')
                    return out;

                if (c != '\\')
                {
                    out += c;
                    continue;
                }

                // A backslash as the very last character has nothing to escape.
                if (position >= text.size())
                    return std::nullopt;

                const char escape = text[position++];

                switch (escape)
                {
                    case '"':  out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/':  out += '/'; break;
                    case 'b':  out += '\b'; break;
                    case 'f':  out += '\f'; break;
                    case 'n':  out += '\n'; break;
                    case 'r':  out += '\r'; break;
                    case 't':  out += '\t'; break;
                    case 'u':
                    {
                        auto codePoint = readHex4();

                        if (! codePoint)
                            return std::nullopt;

                        if (*codePoint >= 0xd800 && *codePoint < 0xdc00 && consume ("\\u"))
                        {
                            auto low = readHex4();

                            if (! low)
                                return std::nullopt;

                            codePoint = 0x10000 + ((*codePoint - 0xd800) << 10) + (*low - 0xdc00);
                        }

                        appendUtf8 (out, *codePoint);
                        break;
                    }
                    default:
                        return std::nullopt;
                }
            }

            return std::nullopt;
        }

        std::optional<Json> readArray (int depth)
        {
            ++position;
            auto result = Json::array();
            skipWhitespace();

            // The empty array is settled before the loop, which then demands an element after each
            // comma; that is why "[1,]" fails.
            if (consume ("]"))
                return result;

            for (;;)
            {
                // Passing depth + 1 is what makes the nesting limit work; readObject does the
                // same.
                auto element = readValue (depth + 1);

                if (! element)
                    return std::nullopt;

                result.push (std::move (*element));
                skipWhitespace();

                if (consume ("]"))
                    return result;

                if (! consume (","))
                    return std::nullopt;
            }
        }

        std::optional<Json> readObject (int depth)
        {
            ++position;
            auto result = Json::object();
            skipWhitespace();

            if (consume ("}"))
                return result;

            for (;;)
            {
                skipWhitespace();

                // readString skips one character without looking at it, so the quote must be
                // checked here. This also rejects a comma before the closing brace.
                if (position >= text.size() || text[position] != '"')
                    return std::nullopt;

                auto key = readString();
                skipWhitespace();

                if (! key || ! consume (":"))
                    return std::nullopt;

                auto value = readValue (depth + 1);

                if (! value)
                    return std::nullopt;

                // With a repeated key the last value wins in the first one's place:
                // {"a":1,"b":2,"a":3} reads as {"a":3,"b":2}.
                result.set (*key, std::move (*value));
                skipWhitespace();

                if (consume ("}"))
                    return result;

                if (! consume (","))
                    return std::nullopt;
            }
        }
    };
} // namespace

// The reader lives only for this expression, so its reference to text stays valid throughout.
std::optional<Json> Json::parse (const std::string& text)
{
    return JsonReader (text).readDocument();
}

} // namespace oqfake
