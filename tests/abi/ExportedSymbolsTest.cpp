/*
 * Compares the names nm lists for the built library with the function names read from the public
 * header, so an extra export fails the test just as a missing one does. Both lists are sorted,
 * which makes the comparison independent of order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string> split (const std::string& text, char separator)
    {
        std::vector<std::string> parts;
        std::istringstream stream (text);

        for (std::string part; std::getline (stream, part, separator);)
            if (! part.empty())
                parts.push_back (part);

        return parts;
    }

    // The names in liboq.so's dynamic symbol table that it defines itself.
    std::vector<std::string> definedDynamicSymbols()
    {
        const std::string command = "nm -D --defined-only --format=posix '" OQ_LIBRARY_PATH "'";
        std::unique_ptr<FILE, decltype (&::pclose)> pipe (::popen (command.c_str(), "r"), &::pclose);
        std::vector<std::string> names;
        char line[4096];

        // The posix format puts the symbol's name first on a line. If popen failed, the list stays
        // empty and cannot equal the declared names.
        while (pipe != nullptr && std::fgets (line, sizeof (line), pipe.get()) != nullptr)
            names.push_back (split (line, ' ').front());

        std::sort (names.begin(), names.end());
        return names;
    }

    // The functions the public header declares: the name before the "(" of every
    // declaration that carries OQ_API.
    std::vector<std::string> functionsOfThePublicHeader()
    {
        std::ifstream header (OQ_PUBLIC_HEADER);
        std::vector<std::string> names;

        for (std::string line; std::getline (header, line);)
        {
            const auto start = line.find_first_not_of (" \t");

            if (start == std::string::npos || line.compare (start, 7, "OQ_API ") != 0)
                continue;

            const auto beforeArguments = line.substr (0, line.find ('('));
            const auto nameEnd = beforeArguments.find_last_not_of (' ') + 1;
            // In "OQ_API Foo* make (int x)" the text before the bracket is trimmed to end at
            // "make", and the search backwards stops at the space or star before it.
            const auto nameStart = beforeArguments.find_last_of (" *", nameEnd - 1) + 1;
            names.push_back (beforeArguments.substr (nameStart, nameEnd - nameStart));
        }

        std::sort (names.begin(), names.end());
        return names;
    }
} // namespace

TEST (ExportedSymbols, areExactlyTheFunctionsOfThePublicHeader)
{
    const auto declared = functionsOfThePublicHeader();

    // An unreadable header also gives an empty list; without this check two empty lists would
    // count as a match.
    ASSERT_FALSE (declared.empty());
    EXPECT_EQ (definedDynamicSymbols(), declared);
}
