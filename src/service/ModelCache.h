#pragma once

#include "service/ObjectCache.h"
#include "service/ServiceRecords.h"

namespace oq
{

class OqApi;

/** The Model records that one OqApi has received, by model id. OqApi::listModels fills
    it; the rounds read model names from it. Message thread only.
*/
class ModelCache : public ObjectCache<Model>
{
public:
    /** Made by its OqApi with a reference to itself; the cache needs nothing from it
        and keeps no reference. */
    explicit ModelCache (OqApi& owner);
};

} // namespace oq
