#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

        while (pipe != nullptr && std::fgets (line, sizeof (line), pipe.get()) != nullptr)
            names.push_back (split (line, ' ').front());

        std::sort (names.begin(), names.end());
        return names;
    }
} // namespace

TEST (ExportedSymbols, areExactlyTheFunctionsOfThePublicHeader)
{
    auto expected = split (OQ_EXPORTED_FUNCTIONS, ',');
    std::sort (expected.begin(), expected.end());

    EXPECT_EQ (definedDynamicSymbols(), expected);
}
