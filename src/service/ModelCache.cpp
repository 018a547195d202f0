#include "service/ModelCache.h"

namespace oq
{

ModelCache::ModelCache (OqApi&)
{
}

} // namespace oq
