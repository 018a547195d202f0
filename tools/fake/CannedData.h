#pragma once

#include "AssistantService.h"

#include <vector>

namespace oqfake
{

/** The fixed content of the fake services: a few models, one user and some past conversations. */
namespace canned
{
    inline const char* const userName = "fake-user";

    ModelCatalogue models();
    UserRecord user();
    std::vector<ConversationTemplate> conversations();
} // namespace canned

} // namespace oqfake
