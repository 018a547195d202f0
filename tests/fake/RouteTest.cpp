/*
 * Checks, as a table, when a route accepts a request's method and path. One parameterised test
 * runs the rows, each pairing a route with a request and the expected verdict. The rows pin the
 * pattern rules: a leading slash compares the whole path, its absence lets the pattern match the
 * end of a longer path from a segment boundary, and a star covers characters within one segment,
 * even none.
 */
#include "Route.h"

#include <gtest/gtest.h>

using namespace oqfake;

namespace
{
    struct RouteCase
    {
        Route route;
        const char* method;
        const char* path;
        bool matches;

        // GoogleTest finds this friend by argument-dependent lookup and shows its text for the
        // parameter instead of raw bytes.
        friend void PrintTo (const RouteCase& c, std::ostream* os)
        {
            *os << (c.route.method.empty() ? "*" : c.route.method) << " " << c.route.pathPattern << " vs " << c.method << " " << c.path;
        }
    };

    class RouteMatching : public ::testing::TestWithParam<RouteCase>
    {
    };
} // namespace

TEST_P (RouteMatching, MatchesMethodAndPath)
{
    const auto& c = GetParam();
    EXPECT_EQ (c.route.matches (c.method, c.path), c.matches) << c.route.method << " " << c.route.pathPattern << " vs " << c.method << " " << c.path;
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    RouteMatching,
    ::testing::Values (RouteCase { Route::any(), "DELETE", "/x/y", true },
                       RouteCase { Route::get ("/models"), "GET", "/models", true },
                       RouteCase { Route::get ("/models"), "POST", "/models", false },
                       RouteCase { Route::get ("/models"), "GET", "/v1/models", false },
                       RouteCase { Route::get ("models"), "GET", "/v1/models", true },
                       RouteCase { Route::get ("models"), "GET", "/premodels", false },
                       RouteCase { Route::get ("me"), "GET", "/me", true },
                       RouteCase { Route::post ("conversations/*/rounds"), "POST", "/conversations/c1/rounds", true },
                       RouteCase { Route::post ("conversations/*/rounds"), "POST", "/conversations/a/b/rounds", false },
                       RouteCase { Route::post ("conversations/*/rounds"), "POST", "/conversations//rounds", true },
                       RouteCase { Route::patch ("rounds/*"), "PATCH", "/rounds/r1", true },
                       RouteCase { Route::patch ("rounds/*"), "PATCH", "/rounds/r1/conversations", false },
                       RouteCase { Route::anyMethod ("/upload/*"), "PUT", "/upload/d1", true },
                       RouteCase { Route::anyMethod ("/upload/*"), "GET", "/upload/d1", true },
                       RouteCase { Route::anyMethod ("/up*"), "GET", "/upload", true }));
