#pragma once

namespace oqbench
{

/** Whether this run only shows that every benchmark still works: then benchmarks whose
    one iteration takes seconds do a small part of their work. Set by main before any
    benchmark runs; read from the benchmarks afterwards. */
void setSmokeRun (bool smoke) noexcept;
bool isSmokeRun() noexcept;

/** full, or in a smoke run the smoke count. */
inline int scaledCount (int full, int smoke) noexcept
{
    return isSmokeRun() ? smoke : full;
}

} // namespace oqbench
