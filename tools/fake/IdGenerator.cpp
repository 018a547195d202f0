/*
 * Draws two 64-bit numbers from one randomly seeded engine under a lock and prints each as 16
 * zero-padded hex digits.
 */
#include "IdGenerator.h"

#include <cstdio>

namespace oqfake
{

IdGenerator::IdGenerator() : engine (std::random_device{}())
{
}

std::string IdGenerator::next()
{
    unsigned long long halves[2];
    {
        std::lock_guard<std::mutex> guard (lock);
        halves[0] = engine();
        halves[1] = engine();
    }

    char text[33];
    std::snprintf (text, sizeof (text), "%016llx%016llx", halves[0], halves[1]);
    return text;
}

} // namespace oqfake
