#pragma once

#include <string>

namespace oqfake
{

/** The SHA-256 digest (32 raw bytes) of `bytes`, as the token endpoint needs to check a PKCE verifier. */
std::string sha256 (const std::string& bytes);

} // namespace oqfake
