/*
 * Holds one process-wide flag, false until set, with no locking.
 */
#include "RunScale.h"

namespace oqbench
{
namespace
{
    bool smokeRun = false;
}

void setSmokeRun (bool smoke) noexcept
{
    smokeRun = smoke;
}

bool isSmokeRun() noexcept
{
    return smokeRun;
}

} // namespace oqbench
