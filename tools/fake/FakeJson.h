#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace oqfake
{

/** A small JSON value whose objects keep their members in insertion order.

    Numbers are held as doubles; integral values are written without a fraction.
*/
class Json
{
public:
    enum class Kind
    {
        null,
        boolean,
        number,
        string,
        array,
        object
    };

    using Member = std::pair<std::string, Json>;

    Json() = default;
    Json (std::nullptr_t) {}
    Json (bool value);
    Json (int value);
    Json (long long value);
    Json (double value);
    Json (const char* value);
    Json (std::string value);

    static Json array (std::vector<Json> elements = {});
    static Json object (std::vector<Member> members = {});

    /** Parses a whole document; nothing but whitespace may follow the value. */
    static std::optional<Json> parse (const std::string& text);

    /** Writes compact one-line JSON. */
    std::string dump() const;

    Kind kind() const noexcept { return valueKind; }
    bool isNull() const noexcept { return valueKind == Kind::null; }
    bool isBool() const noexcept { return valueKind == Kind::boolean; }
    bool isNumber() const noexcept { return valueKind == Kind::number; }
    bool isString() const noexcept { return valueKind == Kind::string; }
    bool isArray() const noexcept { return valueKind == Kind::array; }
    bool isObject() const noexcept { return valueKind == Kind::object; }

    bool asBool() const noexcept { return boolValue; }
    double asNumber() const noexcept { return numberValue; }
    const std::string& asString() const noexcept { return stringValue; }

    /** The string's text, or `fallback` for any other kind. */
    std::string stringOr (const std::string& fallback) const;

    const std::vector<Json>& elements() const noexcept { return arrayElements; }
    std::vector<Json>& elements() noexcept { return arrayElements; }
    void push (Json element);

    const std::vector<Member>& members() const noexcept { return objectMembers; }
    bool has (const std::string& key) const;

    /** The member's value, or a shared null value when absent (or not an object). */
    const Json& operator[] (const std::string& key) const;

    /** Replaces the member's value in place, or appends the member. Turns a non-object into an object. */
    Json& set (const std::string& key, Json value);

    /** Removes the member; false when there was none. */
    bool erase (const std::string& key);

    /** The value at a "/"-separated path of member names and array indices ("rounds/0/settings"),
        or nullptr when the path leads nowhere. An empty path is this value.
    */
    Json* find (const std::string& path);

    bool operator== (const Json& other) const;
    bool operator!= (const Json& other) const { return ! (*this == other); }

private:
    Kind valueKind = Kind::null;
    bool boolValue = false;
    double numberValue = 0.0;
    std::string stringValue;
    std::vector<Json> arrayElements;
    std::vector<Member> objectMembers;
};

/** Writes `text` as a quoted JSON string. */
std::string quoteJson (const std::string& text);

} // namespace oqfake
