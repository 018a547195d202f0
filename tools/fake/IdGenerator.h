#pragma once

#include <mutex>
#include <random>
#include <string>

namespace oqfake
{

/** Random identifiers of 32 lower-case hex characters. Thread-safe. */
class IdGenerator
{
public:
    IdGenerator();

    std::string next();

private:
    std::mutex lock;
    std::mt19937_64 engine;
};

} // namespace oqfake
